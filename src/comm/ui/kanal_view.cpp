#include "comm/ui/kanal_view.h"

#include "comm/tfrm_kanal.h"

KanalView::KanalView(TfrmKanal &kanal, QWidget *parent)
    : KanalPanel(Kind::Serial, parent)
{
    connect(&kanal, &TfrmKanal::kanalAdChanged, this, &KanalView::setKanalAd);
    connect(&kanal, &TfrmKanal::sayacAdChanged, this, &KanalView::setSayacAd);
    connect(&kanal, &TfrmKanal::durumChanged, this, &KanalView::showDurum);
    connect(&kanal, &TfrmKanal::lightsChanged, this, &KanalView::setLight);
    connect(&kanal, &TfrmKanal::logLineAdded, this, &KanalView::appendLogLine);
    connect(&kanal, &TfrmKanal::logReplaced, this, [this, &kanal] { setLogLines(kanal.logLines()); });
    connect(&kanal, &TfrmKanal::memoChanged, this, [this, &kanal] { setMemo(kanal.memoText()); });
    connect(&kanal, &TfrmKanal::visibilityChanged, this, &QWidget::setVisible);

    setKanalAd(kanal.IGetKanalAd());
    setSayacAd(kanal.sayacAd());
    showDurum(kanal.durum(), kanal.durumActive());
    setLogLines(kanal.logLines());
    setMemo(kanal.memoText());
    setVisible(kanal.isShown());
}
