// The window as a loadable module: the command line never maps Qt Widgets and Gui, which
// cost it start-up time and more memory than a crawl of a small site needs.
#include "app/AppMain.h"

extern "C" __attribute__((visibility("default"))) int VarnholtSitemapRunWindow(int argc, char** argv) {
  return RunWindow(argc, argv);
}
