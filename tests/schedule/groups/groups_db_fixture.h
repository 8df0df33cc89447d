#pragma once

#include "readings/qt_printers.h"
#include "support/group_reading_fixture.h"

// The group tests' station: the real encrypted main database of the shared
// group-reading fixture.
using GroupsDbFixture = GroupReadingFixture;
