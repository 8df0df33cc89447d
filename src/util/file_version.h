#pragma once

#include <QString>

// "major.minor.patch" of this program's build for the program's own
// executable. Linux executables carry no version resource, so any other file
// gives the empty text.
QString GetFileVersionText(const QString &fileName);
