#include "app/interface_language.h"
#include "app/main_window.h"
#include "app/start_failure_texts.h"
#include "app/station_files.h"
#include "db/database.h"
#include "db/meter_web_sync.h"
#include "db/tf_dm.h"
#include "delivery/exports/export_step.h"
#include "delivery/web/outbox_queueing.h"
#include "delivery/web/web_meter_sync_queue.h"
#include "delivery/web/web_outbox.h"
#include "platform/instance_guard.h"
#include "platform/process_memory.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"
#include "platform/station_folder_checks.h"
#include "util/left_threads.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

// The argument a restarting station gives the new process: its guard waits
// for the old process to let go instead of ending at once. The old process
// starts the new one before it leaves in order (its post-actions, writes and
// threads each within their bounded waits, seconds in all), and the guard is
// free only when it has ended.
const QString kRestartArgument = QStringLiteral("--restart");
constexpr std::chrono::milliseconds kRestartPatience{120000};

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

// SIGTERM and SIGINT (the service manager stopping the station, Ctrl+C)
// leave the program in order, as the tray's "Çıkış" does: the handler only
// writes a byte that the event loop reads. The handler is in place from the
// first line of the program, so a stop that comes while the station is still
// starting is kept until the main window can leave; a stop during a
// start-failure box closes the box.
int g_signalPipe[2] = {-1, -1};
TfMain *g_stationWindow = nullptr;

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// The first step of the program: from here on a stop is kept, never a
// kill. A stop that a starter held back (signals blocked when it started the
// program) comes now, to the handler.
void catchStopSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

// Once the application exists its event loop reads the kept stops.
void watchStopSignals(QApplication &app)
{
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        if (!g_stationWindow) {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
            return;
        }
        notifier->setEnabled(false);
        g_stationWindow->CikisClick();
    });
}

// The product folder and the settings folder must be the station's own:
// another user's is refused before anything in it is made, changed or used
// (only the interface language of the refusal was read, and only from the
// station's own settings file). Returns the reason, or empty.
FileRefusal foreignStationFolder()
{
    for (const QString &folder : {productFolder(), QFileInfo(FileSettingsStore::defaultFilePath()).absolutePath()}) {
        if (const FileRefusal reason = foreignStationFolderReason(folder); !reason.isEmpty())
            return reason;
    }
    return {};
}

int runStation(int dil);

} // namespace

int main(int argc, char *argv[])
{
    limitAllocatorArenas();
    catchStopSignals();
    if (!displayAvailable()) {
        std::fprintf(stderr, "Vemra-Lok needs a graphical display: no DISPLAY or WAYLAND_DISPLAY is set.\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemra-Lok"));
    watchStopSignals(app);

    const int dil = startInterfaceLanguage(app);
    if (const FileRefusal reason = foreignStationFolder(); !reason.isEmpty()) {
        reportStartFailure(foreignFolderText(reason, dil), dil);
        return 1;
    }
    // So are the station's files in them: his Mail.ini would send the mail
    // to his server, his database or settings would choose what is read.
    if (const FileRefusal reason = foreignStationFile(); !reason.isEmpty()) {
        reportStartFailure(foreignFileText(reason, dil), dil);
        return 1;
    }
    const bool restarting = QApplication::arguments().contains(kRestartArgument);
    try {
        if (IsPreviousInstanceRunning(1, restarting ? kRestartPatience : std::chrono::milliseconds::zero()))
            return 0;
    } catch (const std::exception &error) {
        reportStartFailure(guardFailureText(QString::fromLocal8Bit(error.what()), InstanceGuard::lockFolder(), dil), dil);
        return 1;
    }

    const int code = runStation(dil);
    // A worker told to stop that is still inside a blocking call was left to
    // end by itself: the process ends without destroying the objects of the
    // program that it might still touch.
    if (leftThreadsRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

namespace {

int runStation(int dil)
{
    // The outbox worker and the web synchronisation of meters live as long
    // as the program; the synchronisation is in place before the data
    // module, whose migration hands meters to it.
    const OutboxProgramLifetime outbox;
    // Tests of a leaving whose web step outlasts the leaving's own wait.
    setPauseAfterStopQueueing(
        std::chrono::milliseconds(qEnvironmentVariableIntValue("VEMRALOK_PAUSE_AFTER_STOP_QUEUEING_MS")));
    // Tests of a stop or a kill inside a run's Export step.
    setPauseInExportStep(std::chrono::milliseconds(qEnvironmentVariableIntValue("VEMRALOK_PAUSE_IN_EXPORT_STEP_MS")));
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
        reportStartFailure(startDatabaseFailureText(error, databaseStartCondition(), dil), dil);
        return 1;
    }

    TfMain fMain(nullptr, dm.get());
    fMain.winId();
    g_stationWindow = &fMain;
    struct ForgetStationWindow
    {
        ~ForgetStationWindow() { g_stationWindow = nullptr; }
    } const forgetWindow;
    fMain.show();
    // Closing the window hides it to the tray: only leaving ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

} // namespace
