/*
 * Turns the collection's entry for a path into a mail attachment by moving its bytes, or throws a
 * MailError carrying the path when there is no entry.
 */
#include "delivery/mail/mail_attachment.h"

#include "delivery/mail/mail_message.h"
#include "platform/written_files.h"

MailAttachment takeWrittenAttachment(WrittenFiles &written, const QString &path)
{
    std::optional<WrittenFile> file = written.take(path);
    if (!file)
        throw MailError(QStringLiteral("Ek dosyasi gonderilmedi: %1: its writer wrote no file at this name")
                            .arg(path)
                            .toStdString());
    return MailAttachment{path, std::move(file->content)};
}
