#pragma once

#include "comm/ui/kanal_panel.h"

class TfrmKanalThrd;

// The panel of one TCP reading channel, with its connection state. It only
// shows what the channel reports and follows the channel's visibility.
class KanalThrdView final : public KanalPanel
{
    Q_OBJECT

public:
    explicit KanalThrdView(TfrmKanalThrd &kanal, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KanalThrdView)
};
