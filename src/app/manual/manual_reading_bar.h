#pragma once

#include <QObject>

class ManualReadingPresenter;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QSpinBox;
class QToolBar;
class QWidget;
class Ribbon;

// The manual reading bar's editors and buttons in the ribbon's "Okuma" and
// "Kontaklar" tabs: a thin view of ManualReadingPresenter.
class ManualReadingBar final : public QObject
{
    Q_OBJECT

public:
    ManualReadingBar(Ribbon &ribbon, int okuTab, int kontakTab, ManualReadingPresenter &presenter,
                     QWidget *dialogParent);
    Q_DISABLE_COPY_MOVE(ManualReadingBar)

    // The manual controls on or off (`actoolbaron`, `actoolbaroff`).
    void setControlsEnabled(bool enabled);
    bool gosterChecked() const;

private:
    void buildOkuTab(Ribbon &ribbon, int tab);
    void buildKontakTab(Ribbon &ribbon, int tab);
    void readList();
    void showDates();
    void showTarihGroup();

    ManualReadingPresenter &m_presenter;
    QWidget *m_dialogParent;
    QAction *m_acOku = nullptr;
    QAction *m_acGonder = nullptr;
    QAction *m_acKontakOku = nullptr;
    QAction *m_acKontakGonder = nullptr;
    QList<QCheckBox *> m_liste;
    QComboBox *m_tarih = nullptr;
    QDateEdit *m_basla = nullptr;
    QDateEdit *m_bit = nullptr;
    QCheckBox *m_goster = nullptr;
    QComboBox *m_asim = nullptr;
    QSpinBox *m_asimDeger = nullptr;
    QWidget *m_kontak = nullptr;
    QToolBar *m_tarihGroup = nullptr;
};
