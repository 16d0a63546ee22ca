// Program entry: the headless crawl with --cli, else the window, which lives in a module
// loaded only then.
#include <malloc.h>

#include "cli/CliMain.h"
#include "launch/WindowLoader.h"

int main(int argc, char** argv) {
  // Blocks of 128 KB and more (list storage, index tables, page buffers) are mapped on their
  // own and go back to the system when freed. Without a fixed threshold glibc raises it after
  // the first large free, and a queue that grew and emptied again keeps its memory.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (IsCliInvocation(argc, argv)) return RunCli(argc, argv);
  return RunWindowFromModule(argc, argv);
}
