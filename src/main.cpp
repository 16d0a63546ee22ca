// Program entry: the window by default, the headless crawl with --cli.
#include <malloc.h>

#include "app/AppMain.h"
#include "cli/CliMain.h"

int main(int argc, char** argv) {
  // Blocks of 128 KB and more (list storage, index tables, page buffers) are mapped on their
  // own and go back to the system when freed. Without a fixed threshold glibc raises it after
  // the first large free, and a queue that grew and emptied again keeps its memory.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (IsCliInvocation(argc, argv)) return RunCli(argc, argv);
  return RunWindow(argc, argv);
}
