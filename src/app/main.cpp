#include "app/main_window.h"
#include "app/start_failure_texts.h"
#include "app/ui/qt_translations.h"
#include "db/database.h"
#include "db/meter_web_sync.h"
#include "db/tf_dm.h"
#include "delivery/web/web_meter_sync_queue.h"
#include "delivery/web/web_outbox.h"
#include "platform/instance_guard.h"
#include "platform/registry_settings.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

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

void reportStartFailure(const QString &text, int dil)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    QMessageBox::critical(nullptr, startFailureCaption(dil), text);
}

// The language of the start-up boxes: the stored one, Turkish when it
// cannot be read.
int storedLanguage()
{
    try {
        const int dil = readMainBarSettings().dil;
        return dil >= 0 && dil <= 2 ? dil : 0;
    } catch (...) {
        return 0;
    }
}

// SIGTERM and SIGINT (the service manager stopping the station, Ctrl+C)
// leave the program in order, as the tray's "Çıkış" does: the handler only
// writes a byte that the event loop reads.
int g_signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void leaveOnStopSignals(TfMain &window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        window.CikisClick();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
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

    const int dil = storedLanguage();
    SetLangResDil(dil);
    installQtTranslations(app, dil);
    const bool restarting = QApplication::arguments().contains(kRestartArgument);
    try {
        if (IsPreviousInstanceRunning(1, restarting ? kRestartPatience : std::chrono::milliseconds::zero()))
            return 0;
    } catch (const std::exception &error) {
        reportStartFailure(guardFailureText(QString::fromLocal8Bit(error.what()), dil), dil);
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
        reportStartFailure(databaseFailureText(QString::fromUtf8(error.what()), dil), dil);
        return 1;
    }

    TfMain fMain(nullptr, dm.get());
    fMain.winId();
    leaveOnStopSignals(fMain);
    fMain.show();
    // Closing the window hides it to the tray: only leaving ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
