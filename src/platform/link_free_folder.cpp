/*
 * Walks a path from the root by descriptor, opening each part relative to the folder opened just
 * before it, so a folder swapped higher up cannot redirect a step already taken. Descriptor owns
 * each handle, and the walk holds the parent open until the child has replaced it. The variant for
 * reading reopens the folder that the walk reached.
 */
#include "platform/link_free_folder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the folder `name` in the folder `parent` without following a link.
Descriptor openChild(int parent, const QByteArray &name, int flags, int &error)
{
    Descriptor child(::openat(parent, name.constData(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.isValid()) {
        // O_PATH with O_NOFOLLOW may open the link itself; without O_PATH a
        // link fails with ELOOP or ENOTDIR: a link is a link either way.
        error = errno;
        struct stat status = {};
        if (::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
            error = ELOOP;
        return {};
    }
    struct stat status = {};
    if (::fstat(child.get(), &status) != 0) {
        error = errno;
        return {};
    }
    if (!S_ISDIR(status.st_mode)) {
        error = S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
        return {};
    }
    return child;
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    // Without this test a move onto itself would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

Descriptor openLinkFreeFolder(const QString &path, int &error, std::optional<MissingFolderModes> make)
{
    error = 0;
    Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid()) {
        error = errno;
        return {};
    }
    // cleanPath removes ".." by text alone, which is right only because the path has no links
    // left.
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        Descriptor next = openChild(folder.get(), name, O_PATH, error);
        if (!next.isValid() && error == ENOENT && make) {
            // With /a/b/c all missing, a and b get the mode for parents and c the one for the
            // folder itself.
            const mode_t mode = i + 1 == parts.size() ? make->folder : make->parents;
            // EEXIST is no failure: someone else may have made the part meanwhile, and the open
            // below decides whether it is a real folder.
            if (::mkdirat(folder.get(), name.constData(), mode) != 0 && errno != EEXIST) {
                error = errno;
                return {};
            }
            // A success here leaves `error` at ENOENT from the first try, so callers test the
            // descriptor and not `error`.
            next = openChild(folder.get(), name, O_PATH, error);
        }
        if (!next.isValid())
            return {};
        folder = std::move(next);
    }
    return folder;
}

Descriptor openLinkFreeFolderForReading(const QString &path, int &error)
{
    const Descriptor folder = openLinkFreeFolder(path, error);
    if (!folder.isValid())
        return {};
    // An O_PATH descriptor can neither list names nor change a mode. Opening "." through it
    // reaches the same folder without looking up its name again.
    Descriptor readable(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.isValid())
        error = errno;
    return readable;
}
