#pragma once

#include "readings/raw_readout_actions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ReadingsHost;

// The commands of the raw-readout grid's menu ("Text Aktar", "Excel'e
// Aktar") and the double-click of the data folder's tree, as the main window
// binds them. Each runs its action; what goes wrong is shown to the user in a
// message box and never leaves the slot.
class RawReadoutCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RawReadoutCommands)

public:
    // Shows an error: a title and the message (a message box by default).
    using Presenter = std::function<void(const QString &title, const QString &message)>;

    RawReadoutCommands(RawReadoutActions &actions, ReadingsHost &host, QWidget *dialogParent,
                       QObject *parent = nullptr);

    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

public Q_SLOTS:
    void acTextExecute(const RawReadoutRow &row, const RawReadoutMeter &meter);
    // Both hand their work over; its failure is shown and the tree
    // refreshed when it comes back.
    void acExcelExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, bool excelGoster);
    // `cxshltrvwDosyaDblClick`: opens a sheet or text file, explores a folder.
    void cxshltrvwDosyaDblClick(const QString &path);

Q_SIGNALS:
    // The data folder's tree is to be read again.
    void fileTreeRefreshRequested();

private:
    void run(const std::function<void()> &work);
    RawReadoutActions::Done finished();

    RawReadoutActions &m_actions;
    ReadingsHost &m_host;
    QPointer<QWidget> m_dialogParent;
    Presenter m_presenter;
};
