#pragma once

#include "comm/ui/kanal_panel.h"

class TfrmKanal;

// The panel of one serial reading channel. It only shows what the channel
// reports and follows the channel's visibility.
class KanalView final : public KanalPanel
{
    Q_OBJECT

public:
    explicit KanalView(TfrmKanal &kanal, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(KanalView)
};
