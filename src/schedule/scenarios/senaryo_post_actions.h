#pragma once

class TSenaryoManager;

// How a scenario run starts its post-actions (date and time commands at once,
// exports, e-mail, SMS and web posts on a worker). The delivery layer
// implements it; the scenario run controller calls it on the window thread
// once the readings are done. A failure to start the work is thrown.
class SenaryoPostActions
{
public:
    virtual ~SenaryoPostActions() = default;
    virtual void ExecutePostActions(TSenaryoManager &manager, int senaryoId) = 0;

protected:
    SenaryoPostActions() = default;
    SenaryoPostActions(const SenaryoPostActions &) = default;
    SenaryoPostActions &operator=(const SenaryoPostActions &) = default;
};
