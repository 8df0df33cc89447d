#pragma once

#include <QByteArray>
#include <QString>

class WrittenFiles;

// A file of a message, as the station wrote it: its path (the name the
// recipients see) and the bytes its writer wrote.
struct MailAttachment
{
    QString path;
    QByteArray content;
};

// The file a writer has just written at path, taken from the collection that
// was open while it wrote (see WrittenFiles): the bytes come from the
// writer's own descriptor, and the name is never opened again, since in a
// folder where another user may rename, another file (his link, another
// recipient's attachment) may stand at it by now. A writer that returned
// without writing a file at path throws MailError
// "Ek dosyasi gonderilmedi: <path>: <why>".
MailAttachment takeWrittenAttachment(WrittenFiles &written, const QString &path);
