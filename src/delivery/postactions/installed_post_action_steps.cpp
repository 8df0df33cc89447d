#include "delivery/postactions/post_action_steps.h"

#include "delivery/exports/export_step.h"

PostActionSteps installedPostActionSteps()
{
    PostActionSteps steps;
    // One line per step, in the order of a run:
    // steps.Command, steps.Export, steps.Email, steps.Sms, steps.WebPost.
    steps.Export = [](const PostActionStepContext &context) { RunExportStep(context); };
    return steps;
}
