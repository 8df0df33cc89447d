#pragma once

#include "delivery/mail/mail_attachment.h"
#include "delivery/postactions/delivery_marks.h"
#include "delivery/postactions/post_action_templates.h"
#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// What one message's files are made from.
struct EmailAttachmentRequest
{
    TSenaryoAksiyon action; // the effective settings
    int scenarioId = 0;
    QString scenarioName;
    QDateTime dateFrom;     // the message window
    QDateTime dateTo;
    PostActionIdList meterIds;
    QDateTime runAt;
    QString recipient;      // the address, or "Toplu" for a bulk message
    QDateTime now;          // invalid: the clock
    int lang = 0;           // the OSF template's language
    // The e-mail's marks by table (none: the readings workbook takes the
    // rows of its window by date): the readings workbook takes the rows
    // after them.
    std::optional<QHash<QString, RowIdRange>> rows;
};

// `BuildEmailAttachments`: writes the message's files into the bulk folder
// (the bulk contents and report workbooks of a bulk mail, the readings
// workbook, the OSF sheets) and returns the files written, each as its
// writer wrote it (see takeWrittenAttachment). A base name that another
// file of the folder already starts with gets a suffix, so two messages never
// share a file. Throws (ExportError, DbError, SheetError, with a file that
// another file took the place of before it stood at its name, and MailError
// for a file its writer did not write).
QList<MailAttachment> BuildEmailAttachments(Database &db, const EmailAttachmentRequest &request);

// The base name made unique in folder: as it is when no file starts with
// base + "_", else base + "_" + eight upper-case hexadecimal digits of the
// tick count, counted on while such a name is taken.
QString uniqueAttachmentBase(const QString &folder, const QString &base, quint64 tick);
