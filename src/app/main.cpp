#include "app/main_window.h"
#include "platform/instance_guard.h"

#include <QApplication>

#include <cstdio>
#include <exception>

namespace {

bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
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

    try {
        if (IsPreviousInstanceRunning(1))
            return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Vemra-Lok cannot start: %s\n", error.what());
        return 1;
    }

    TfMain fMain;
    fMain.winId();
    fMain.show();
    return QApplication::exec();
}
