/*
 * Builds the table through which the runner calls each step without knowing the export, mail, SMS
 * or web code behind it; the e-mail and SMS entries first unpack the step context into the
 * arguments of their own functions.
 */
#include "delivery/postactions/post_action_steps.h"

#include "delivery/exports/export_step.h"
#include "delivery/mail/email_step.h"
#include "delivery/mail/sms_step.h"
#include "delivery/postactions/delivery_marks.h"
#include "delivery/web/do_web_post.h"
#include "util/lang_res.h"

#include <optional>

PostActionSteps installedPostActionSteps()
{
    PostActionSteps steps;
    // One line per step, in the order of a run:
    // steps.Command, steps.Export, steps.Email, steps.Sms, steps.WebPost.
    steps.Command = RunSenaryoCommandStep;
    steps.Export = [](const PostActionStepContext &context) { RunExportStep(context); };
    steps.Email = [](const PostActionStepContext &context) {
        EmailStepRun run;
        run.action = context.Action();
        run.scenarioId = context.Work.ScenarioId;
        run.scenarioName = context.Work.ScenarioName;
        run.runAt = context.Work.RunAt;
        run.lang = GetLangResDil();
        // Passes the address of the flag, not its value, so a stop requested while the step runs
        // can still be seen.
        run.stop = &context.ShutdownRequested;
        // Declared outside the if because run.marks points into it until RunEmailStep returns.
        // With only bulk mail enabled no marks are created.
        std::optional<DeliveryMarks> marks;
        if (run.action.EmailEtkin) {
            marks.emplace(context.Connection, run.scenarioId, kEmailDelivery, run.runAt);
            run.marks = &*marks;
        }
        RunEmailStep(context.Connection, run);
    };
    steps.Sms = [](const PostActionStepContext &context) {
        RunSmsStep({context.Action(), context.Work.ScenarioId, context.Work.ScenarioName, {}, &context.ShutdownRequested});
    };
    steps.WebPost = RunWebPostStep;
    return steps;
}
