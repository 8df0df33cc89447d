#include "readings/ui/raw_readout_commands.h"

#include "readings/readings_host.h"
#include "readings/readout_error.h"
#include "util/lang_res.h"

#include <QMessageBox>

RawReadoutCommands::RawReadoutCommands(RawReadoutActions &actions, ReadingsHost &host, QWidget *dialogParent,
                                       QObject *parent)
    : QObject(parent), m_actions(actions), m_host(host), m_dialogParent(dialogParent)
{
    // A box of its own that the window's loop serves: the action returns at
    // once instead of waiting in a nested loop until the box is closed.
    m_presenter = [this](const QString &title, const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, m_dialogParent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
}

void RawReadoutCommands::run(const std::function<void()> &work)
{
    const QString error = runCatchingErrors(work);
    if (!error.isEmpty() && m_presenter)
        m_presenter(GetLangResText(2), error);
}

// The work is handed over; its end comes back here on the window thread:
// a failure is shown, and the tree is read again.
RawReadoutActions::Done RawReadoutCommands::finished()
{
    QPointer<RawReadoutCommands> self(this);
    return [self](const QString &error) {
        if (!self)
            return;
        if (!error.isEmpty() && self->m_presenter)
            self->m_presenter(GetLangResText(2), error);
        Q_EMIT self->fileTreeRefreshRequested();
    };
}

void RawReadoutCommands::acTextExecute(const RawReadoutRow &row, const RawReadoutMeter &meter)
{
    run([&] { m_actions.acTextExecute(row, meter, finished()); });
}

void RawReadoutCommands::acExcelExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, bool excelGoster)
{
    run([&] { m_actions.acExcelExecute(row, meter, excelGoster, finished()); });
}

void RawReadoutCommands::cxshltrvwDosyaDblClick(const QString &path)
{
    run([&] {
        if (fileTreeAction(path) != FileTreeAction::None)
            m_host.acKlzExecute(path);
    });
}
