#pragma once
// The program's icon for its windows: the same pictures the desktop gets from the hicolor
// theme, built into the program so that it shows from the build folder too.

#include <QIcon>

QIcon ProgramIcon();
