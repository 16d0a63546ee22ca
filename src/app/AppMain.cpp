#include "app/AppMain.h"

#include <cstdio>

// Placeholder until the main window lands.
int RunWindow(int, char**) {
  std::fputs("The window is not built yet; use --cli.\n", stderr);
  return 1;
}
