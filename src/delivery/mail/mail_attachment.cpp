#include "delivery/mail/mail_attachment.h"

#include "delivery/mail/mail_message.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw MailError(QStringLiteral("Ek dosyasi gonderilmedi: %1: %2").arg(path, why).toStdString());
}

// True when the file was changed at or after start. A file system that keeps
// whole seconds (two for FAT) cannot tell a fresh file within that span, so
// such a time is given the span.
bool changedSince(const struct stat &file, const timespec &start)
{
    if (file.st_mtim.tv_nsec == 0)
        return file.st_mtim.tv_sec + 2 > start.tv_sec;
    return file.st_mtim.tv_sec > start.tv_sec
           || (file.st_mtim.tv_sec == start.tv_sec && file.st_mtim.tv_nsec >= start.tv_nsec);
}

} // namespace

FileWriteStart fileWriteStartNow()
{
    // The kernel stamps files from its coarse clock: a file written after
    // this stamp carries a time at or after it.
    FileWriteStart start;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start.at);
    return start;
}

MailAttachment readBackWrittenFile(const QString &path, const FileWriteStart &start)
{
    // An attachment's name is new for each message (see uniqueAttachmentBase):
    // a link at it was never the station's.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            refuse(path, QStringLiteral("the file written is no longer at its name"));
        if (error == ELOOP)
            refuse(path, QStringLiteral("a link now stands at its name, not the file written"));
        refuse(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        refuse(path, QStringLiteral("not a plain file any more"));
    if (status.st_uid != ::geteuid())
        refuse(path, QStringLiteral("the file at its name belongs to user %1, not to the station").arg(status.st_uid));
    if (status.st_nlink != 1)
        refuse(path, QStringLiteral("the file at its name has %1 names, the one written had one").arg(status.st_nlink));
    if (!changedSince(status, start.at))
        refuse(path, QStringLiteral("the file at its name is older than the write"));
    MailAttachment attachment{path, file.readAll()};
    if (file.error() != QFileDevice::NoError)
        refuse(path, file.errorString());
    return attachment;
}
