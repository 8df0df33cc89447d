#pragma once

#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QString>

#include <atomic>

struct PostActionCommandContext;

// One run of the SMS step.
struct SmsStepRun
{
    TSenaryoAksiyon action; // the scenario's settings; merged with "Mail.ini" here
    int scenarioId = 0;
    QString scenarioName;
    QDateTime now;          // invalid: the clock
    // The program's stop request (none: never): the post under way is
    // abandoned within about a second and no further number is sent.
    const std::atomic_bool *stop = nullptr;
};

// `RunSmsStep`: one gateway form per telephone number, the numbers stored
// with the scenario's meters first, else `SmsTelefon`. Nothing while the web
// switch is off, SMS is off or no gateway is set. A failing post is logged
// under "SMS.Post" and the next number follows; a database error throws.
// Once the stop is raised no further number is sent.
void RunSmsStep(const SmsStepRun &run);

// `RunSenaryoCommandStep`: asks the scenario manager to send the date and
// time commands ("0.9.2" and "0.9.1" unless other codes are set). Nothing
// while the web switch is off or neither command is on.
void RunSenaryoCommandStep(const PostActionCommandContext &context);
