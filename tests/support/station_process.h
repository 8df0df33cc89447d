#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

// The environment of the built program started by a test: its shared
// documents folder `docs`, and under `root` a home, a configuration folder
// (its settings file: "<root>/config/Vemra-Lok/settings.ini"), a temporary
// folder and its own lock folder (both "<root>/tmp"), which it makes; the
// offscreen platform and no web proxy.
QProcessEnvironment stationProcessEnvironment(const QString &docs, const QString &root);

// Looks at `condition` every 50 ms, as a test watches a program it started,
// until it holds (true) or `limitMs` have passed (false).
bool pollUntil(const std::function<bool()> &condition, int limitMs);
