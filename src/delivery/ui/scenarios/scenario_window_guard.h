#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs what a click in the scenario manager window asked for; an error of
// the manager or the database ends it and is shown in one message box over
// `parent` instead of leaving the slot.
void runScenarioWindowAction(QWidget *parent, const std::function<void()> &action);
// The message box of such an error.
void showScenarioWindowError(QWidget *parent, const QString &text);
