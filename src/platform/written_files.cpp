/*
 * Collects committed files per thread and hands them out by path. A thread-local pointer names the
 * innermost collection, and each collection restores the one it replaced, so they must end in
 * reverse order of opening.
 */
#include "platform/written_files.h"

#include <QDir>

namespace {

thread_local WrittenFiles *t_current = nullptr;

} // namespace

WrittenFiles::WrittenFiles() : m_outer(t_current)
{
    t_current = this;
}

WrittenFiles::~WrittenFiles()
{
    t_current = m_outer;
}

WrittenFiles *WrittenFiles::current()
{
    return t_current;
}

void WrittenFiles::add(const QString &path, const QString &resolvedPath, QByteArray content)
{
    m_files << Entry{QDir::cleanPath(path), QDir::cleanPath(resolvedPath), std::move(content)};
}

std::optional<WrittenFile> WrittenFiles::take(const QString &path)
{
    const QString wanted = QDir::cleanPath(path);
    std::optional<WrittenFile> last;
    for (qsizetype i = m_files.size() - 1; i >= 0; --i) {
        if (m_files[i].path != wanted && m_files[i].resolvedPath != wanted)
            continue;
        // The newest match supplies the content; older ones are dropped with it. Going backwards
        // keeps the remaining indexes valid after a removal.
        if (!last)
            last = WrittenFile{path, std::move(m_files[i].content)};
        m_files.remove(i);
    }
    return last;
}
