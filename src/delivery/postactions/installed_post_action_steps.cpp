#include "delivery/postactions/post_action_steps.h"

PostActionSteps installedPostActionSteps()
{
    PostActionSteps steps;
    // One line per step, in the order of a run:
    // steps.Command, steps.Export, steps.Email, steps.Sms, steps.WebPost.
    return steps;
}
