#pragma once

#include "comm/ui/kanal_panel.h"

class KanalPanelState;

// The panel of one reading channel, serial or TCP alike: it only shows the
// channel's panel state and follows its visibility.
class KanalView final : public KanalPanel
{
    Q_OBJECT

public:
    explicit KanalView(KanalPanelState &state, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KanalView)
};
