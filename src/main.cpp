// Program entry: the window by default, the headless crawl with --cli.
#include "app/AppMain.h"
#include "cli/CliMain.h"

int main(int argc, char** argv) {
  if (IsCliInvocation(argc, argv)) return RunCli(argc, argv);
  return RunWindow(argc, argv);
}
