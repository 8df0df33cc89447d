#pragma once

#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QString>

#include <atomic>

class Database;
class DeliveryMarks;

// One run of the Email step.
struct EmailStepRun
{
    TSenaryoAksiyon action;  // the scenario's settings; merged with "Mail.ini" here
    int scenarioId = 0;
    QString scenarioName;
    QDateTime runAt;         // the start of the run's window
    QDateTime now;           // invalid: the clock
    int lang = 0;            // the OSF template's language
    QString caFile;          // certificates to trust in place of the system's (tests)
    int implicitTlsPort = 465; // tests move it
    // The program's stop request (none: never): no further message is
    // started, and a connection or a sending under way is abandoned.
    const std::atomic_bool *stop = nullptr;
    // The scenario's e-mail marks (none: the readings table and workbook
    // take the rows of the window by date): the messages take the rows after
    // them, and they move once every message was accepted.
    DeliveryMarks *marks = nullptr;
};

// `RunEmailStep`: the scenario's results as HTML e-mail with attachments,
// one message per recipient or one bulk message with hidden copies, over
// one SMTP connection. Throws with the fixed texts for a missing SMTP host,
// sender or recipient, a failed connection, and at the end when messages
// could not be sent ("%d e-posta gonderilemedi; ..."). Cut short by the stop,
// it logs "Email.Skip" with what it left and throws PostActionStepStopped.
void RunEmailStep(Database &db, const EmailStepRun &run);
