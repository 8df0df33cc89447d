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

void RawReadoutCommands::acTextExecute(const RawReadoutRow &row, const RawReadoutMeter &meter)
{
    run([&] {
        m_actions.acTextExecute(row, meter);
        Q_EMIT fileTreeRefreshRequested();
    });
}

void RawReadoutCommands::acExcelExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, bool excelGoster)
{
    // The work is handed over; its end comes back here on the window thread.
    QPointer<RawReadoutCommands> self(this);
    run([&] {
        m_actions.acExcelExecute(row, meter, excelGoster, [self](const QString &error) {
            if (!self)
                return;
            if (!error.isEmpty() && self->m_presenter)
                self->m_presenter(GetLangResText(2), error);
            Q_EMIT self->fileTreeRefreshRequested();
        });
    });
}

void RawReadoutCommands::cxshltrvwDosyaDblClick(const QString &path)
{
    run([&] {
        if (fileTreeAction(path) != FileTreeAction::None)
            m_host.acKlzExecute(path);
    });
}
