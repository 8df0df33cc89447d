/*
 * Runs a window action and turns whatever it throws into one critical message box.
 */
#include "delivery/ui/scenarios/scenario_window_guard.h"

#include <QMessageBox>
#include <QWidget>

#include <exception>

void runScenarioWindowAction(QWidget *parent, const std::function<void()> &action)
{
    QString error;
    try {
        action();
        return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Bilinmeyen hata");
    }
    // Reached only after a failure; the box opens once the handlers have been left.
    showScenarioWindowError(parent, error);
}

void showScenarioWindowError(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, parent ? parent->window()->windowTitle() : QString(), text);
}
