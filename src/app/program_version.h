#pragma once

#include <QString>

// The program's version as "major.minor.release", from the build.
QString programVersionText();
