#include "cli/CliMain.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/SiteBatch.h"
#include "crawl/TrustedCertificates.h"
#include "publish/IndexNowKey.h"
#include "varnholt/ProductInfo.h"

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

namespace {

// Qt's own diagnostics (warnings from inside the network stack and the like) say nothing a
// user of the command line can act on and would mix with the summary on stderr; only
// critical and fatal messages are shown, unless VARNHOLT_QT_MESSAGES is set.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "varnholt-sitemap: %s\n", qPrintable(message));
}

}  // namespace

int RunCli(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TCliParseResult parsed = ParseCliArguments(args, std::getenv(ProxyPasswordVariable), std::getenv(LoginPasswordVariable));
  switch (parsed.Action) {
    case TCliAction::Help:
      std::fputs(CliUsageText(), stdout);
      return CliExit::Ok;
    case TCliAction::Version:
      std::printf("%s %s\n", ProductName, ProductVersion);
      return CliExit::Ok;
    case TCliAction::Error:
      std::fprintf(stderr, "varnholt-sitemap: %s (see --help)\n", parsed.Error.c_str());
      return CliExit::BadArguments;
    case TCliAction::Run:
      break;
  }
  if (!std::getenv("VARNHOLT_QT_MESSAGES")) qInstallMessageHandler(QuietQtMessages);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QString::fromUtf8(ProductName));
  TCliOptions options = parsed.Options;
  if (std::string problem = TakeIndexNowKey(options, std::getenv(IndexNowKeyVariable)); !problem.empty()) {
    std::fprintf(stderr, "varnholt-sitemap: %s (see --help)\n", problem.c_str());
    return CliExit::BadArguments;
  }
  if (!options.SitesPath.empty()) return RunSiteBatch(options, args);
  TakeTrustedCertificatesFromEnvironment(options.Http, [](const char* name) { return std::getenv(name); });
  return RunCliCrawl(options);
}
