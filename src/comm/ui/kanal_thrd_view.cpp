/*
 * Ties a KanalPanel to a TfrmKanalThrd: the constructor connects the channel's signals to the
 * panel's setters, then copies the present values once, since signals tell only of later changes.
 */
#include "comm/ui/kanal_thrd_view.h"

#include "comm/frm_kanal_thrd.h"

KanalThrdView::KanalThrdView(TfrmKanalThrd &kanal, QWidget *parent)
    : KanalPanel(Kind::Tcp, parent)
{
    connect(&kanal, &TfrmKanalThrd::kanalAdChanged, this, &KanalThrdView::setKanalAd);
    connect(&kanal, &TfrmKanalThrd::sayacAdChanged, this, &KanalThrdView::setSayacAd);
    connect(&kanal, &TfrmKanalThrd::tcpDurumChanged, this, &KanalThrdView::setConnectionState);
    connect(&kanal, &TfrmKanalThrd::durumChanged, this, &KanalThrdView::showDurum);
    connect(&kanal, &TfrmKanalThrd::logLineAdded, this, &KanalThrdView::appendLogLine);
    // The log is read again from the channel. With `this` as context the connection ends with the
    // view, so the lambda cannot run on a deleted panel.
    connect(&kanal, &TfrmKanalThrd::logsCleared, this, [this, &kanal] { setLogLines(kanal.logLines()); });
    connect(&kanal, &TfrmKanalThrd::memoLogChanged, this, [this, &kanal] { setMemo(kanal.memoLog()); });
    connect(&kanal, &TfrmKanalThrd::visibleChanged, this, &QWidget::setVisible);

    setKanalAd(kanal.IGetKanalAd());
    setSayacAd(kanal.sayacAd());
    setConnectionState(kanal.tcpDurum());
    showDurum(kanal.durum(), kanal.durumActive());
    setLogLines(kanal.logLines());
    setMemo(kanal.memoLog());
    setVisible(kanal.isVisible());
}
