#include "cli/CliMain.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"

bool IsCliInvocation(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--cli") return true;
  // Asking for the version or the usage never needs a window.
  if (argc == 2) {
    const std::string_view only(argv[1]);
    return only == "--version" || only == "--help" || only == "-h";
  }
  return false;
}

int RunCli(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TCliParseResult parsed = ParseCliArguments(args, std::getenv(ProxyPasswordVariable));
  switch (parsed.Action) {
    case TCliAction::Help:
      std::fputs(CliUsageText(), stdout);
      return CliExit::Ok;
    case TCliAction::Version:
      std::printf("%s\n", CliVersionText);
      return CliExit::Ok;
    case TCliAction::Error:
      std::fprintf(stderr, "varnholt-sitemap: %s (see --help)\n", parsed.Error.c_str());
      return CliExit::BadArguments;
    case TCliAction::Run:
      break;
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("Varnholt Sitemap Generator");
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
  return RunCliCrawl(parsed.Options, programFolder);
}
