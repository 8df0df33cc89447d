#pragma once

#include <QString>

// Opens a file with the desktop's default program for its type. The outcome
// is not tested and nothing is reported. Window thread.
void openWithDesktop(const QString &path);
