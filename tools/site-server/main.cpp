// varnholt-site-server ROOT [PORT]: serves the folder ROOT on 127.0.0.1 until it is stopped.
// Prints the base address ("http://127.0.0.1:PORT/") on one line once it listens.
#include <QCoreApplication>
#include <cstdio>

#include "StaticSiteServer.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: varnholt-site-server ROOT [PORT]\n");
    return 2;
  }
  bool portOk = true;
  const uint port = args.size() == 3 ? args[2].toUInt(&portOk) : 0;
  if (!portOk || port > 65535) {
    std::fprintf(stderr, "varnholt-site-server: bad port \"%s\"\n", qPrintable(args[2]));
    return 2;
  }
  TStaticSiteServer server(args[1]);
  if (!server.Listen(static_cast<quint16>(port))) {
    std::fprintf(stderr, "varnholt-site-server: cannot serve \"%s\" on 127.0.0.1:%u\n", qPrintable(args[1]), port);
    return 1;
  }
  std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  return app.exec();
}
