#pragma once

#include "app/manual/manual_reading_presenter.h"

#include <QObject>

class ConnectionBars;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QSpinBox;
class QToolBar;
class QWidget;
class Ribbon;

// The manual reading bar's editors and buttons in the ribbon's "Okuma" and
// "Kontaklar" tabs, captioned in the interface language: a thin view of
// ManualReadingPresenter.
class ManualReadingBar final : public QObject
{
    Q_OBJECT

public:
    ManualReadingBar(Ribbon &ribbon, int okuTab, int kontakTab, ManualReadingPresenter &presenter,
                     QWidget *dialogParent);
    Q_DISABLE_COPY_MOVE(ManualReadingBar)

    // The manual controls as `actoolbaron` / `actoolbaroff` leave them.
    void applyControls(const ManualReadingPresenter::ControlsState &state);
    ConnectionBars &connectionBars() const { return *m_connection; }
    // The spreadsheet switch "Göster".
    bool gosterChecked() const { return m_presenter.goster(); }

private:
    void buildOkuTab(Ribbon &ribbon, int tab);
    void buildListGroup(Ribbon &ribbon, int tab);
    void buildTarihGroup(Ribbon &ribbon, int tab);
    void buildKontakTab(Ribbon &ribbon, int tab);
    void buildKontakGroup(Ribbon &ribbon, int tab);
    void readList();
    void showDates();
    void showTarihGroup();

    ManualReadingPresenter &m_presenter;
    QWidget *m_dialogParent;
    ConnectionBars *m_connection = nullptr;
    QAction *m_acOku = nullptr;
    QAction *m_acGonder = nullptr;
    QAction *m_acKontakOku = nullptr;
    QAction *m_acKontakGonder = nullptr;
    QWidget *m_listWidget = nullptr;
    QList<QCheckBox *> m_liste;
    QComboBox *m_tarih = nullptr;
    QDateEdit *m_basla = nullptr;
    QDateEdit *m_bit = nullptr;
    QWidget *m_baslaLabel = nullptr;
    QWidget *m_bitLabel = nullptr;
    QCheckBox *m_goster = nullptr;
    QComboBox *m_asim = nullptr;
    QSpinBox *m_asimDeger = nullptr;
    QWidget *m_kontak = nullptr;
    QToolBar *m_tarihGroup = nullptr;
};
