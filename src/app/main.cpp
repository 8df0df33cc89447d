#include "app/main_window.h"
#include "db/database.h"
#include "db/meter_web_sync.h"
#include "db/tf_dm.h"
#include "delivery/web/web_meter_sync_queue.h"
#include "delivery/web/web_outbox.h"
#include "platform/instance_guard.h"

#include <QApplication>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The argument a restarting station gives the new process: its guard waits
// for the old process to let go instead of ending at once.
const QString kRestartArgument = QStringLiteral("--restart");
constexpr std::chrono::milliseconds kRestartPatience{5000};

bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void reportStartFailure(const QString &text)
{
    std::fprintf(stderr, "Vemra-Lok cannot start: %s\n", qUtf8Printable(text));
    QMessageBox::critical(nullptr, QStringLiteral("Vemra-Lok"), text);
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "Vemra-Lok needs a graphical display: no DISPLAY or WAYLAND_DISPLAY is set.\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemra-Lok"));

    const bool restarting = QApplication::arguments().contains(kRestartArgument);
    try {
        if (IsPreviousInstanceRunning(1, restarting ? kRestartPatience : std::chrono::milliseconds::zero()))
            return 0;
    } catch (const std::exception &error) {
        reportStartFailure(QStringLiteral("the single-instance guard failed: %1").arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }

    // The outbox worker and the web synchronisation of meters live as long
    // as the program; the synchronisation is in place before the data
    // module, whose migration hands meters to it.
    const OutboxProgramLifetime outbox;
    installMeterWebSync(std::make_shared<WebMeterSyncQueue>());
    struct UninstallMeterWebSync
    {
        ~UninstallMeterWebSync() { installMeterWebSync(nullptr); }
    } const meterWebSyncGuard;

    // The data module comes first: the main window's views use its
    // connection. It is destroyed last, after the main window.
    std::unique_ptr<TfDm> dm;
    try {
        dm = std::make_unique<TfDm>();
    } catch (const DbError &error) {
        reportStartFailure(QStringLiteral("the database cannot be opened.\n\n%1").arg(QString::fromUtf8(error.what())));
        return 1;
    }

    TfMain fMain;
    fMain.winId();
    fMain.show();
    return QApplication::exec();
}
