// https from a server whose certificate a private certificate authority signed: refused by
// default, crawled once the authority is trusted through --ca-file or the environment
// variables curl reads. The server is openssl's own test server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

// False covers three outcomes alike: openssl could not be started, ran past 30 seconds, or ended
// with an error. The exit status is tested before the exit code because the code means nothing
// after a crash. The working folder lets callers pass bare names such as ca.key and have them land
// in the temporary folder.
bool RunOpenssl(const QString& folder, const QStringList& args) {
  QProcess openssl;
  openssl.setWorkingDirectory(folder);
  openssl.start("openssl", args);
  return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// A short write counts as failure, since write() returns the number of bytes it took. The file is
// closed when the function returns, so openssl can read it in the next step.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A bare TCP connection with no TLS handshake: it tells that something listens on the port, not
// that the certificate is usable. The 200 ms limit keeps one try short, because SetUp polls this.
bool Accepts(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  const bool connected = socket.waitForConnected(200);
  socket.abort();
  return connected;
}

class TrustedCaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Dir.isValid());
    const QString folder = Dir.path();
    // A certificate authority, and a server certificate for 127.0.0.1 that it signs.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The first openssl call decides between skipping and failing: a machine without a working
    // openssl skips the test, while later failures are real ones.
    if (!RunOpenssl(folder, QStringList{"req", "-x509"} + ec +
                                QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA"}))
      GTEST_SKIP() << "openssl could not make a certificate authority";
    // The address has to be in subjectAltName, where a client looks when the URL holds an IP
    // address. It goes in through -extfile when the authority signs, as the request made next does
    // not carry it.
    ASSERT_TRUE(WriteFile(folder + "/server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"));
    ASSERT_TRUE(RunOpenssl(folder, QStringList{"req"} + ec +
                                       QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
    ASSERT_TRUE(RunOpenssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"}));
    ASSERT_TRUE(QDir(folder).mkdir("site"));
    ASSERT_TRUE(WriteFile(folder + "/site/index.html", "<title>Home</title><a href=\"a.html\">a</a>"));
    ASSERT_TRUE(WriteFile(folder + "/site/a.html", "<title>A</title>"));

    // openssl s_server -WWW serves the files of its working folder over https.
    for (int attempt = 0; attempt < 3 && Port == 0; ++attempt) {
      const quint16 port = FreeLocalPort();
      if (port == 0) continue;
      Server = std::make_unique<QProcess>();
      // Only site/ is served. The certificate and key lie one level above, so they are passed with
      // full paths.
      Server->setWorkingDirectory(folder + "/site");
      Server->start("openssl", {"s_server", "-accept", "127.0.0.1:" + QString::number(port), "-cert",
                                folder + "/server.pem", "-key", folder + "/server.key", "-WWW", "-quiet"});
      // The wait ends early if the server exits, so the state is checked again afterwards. With a
      // port already in use, openssl quits, the wait succeeds, the last check fails and the next
      // attempt begins.
      if (Server->waitForStarted(5000) &&
          WaitFor([&] { return Server->state() != QProcess::Running || Accepts(port); }, 10000) &&
          Server->state() == QProcess::Running)
        Port = port;
    }
    ASSERT_NE(Port, 0) << "openssl s_server did not start";
  }

  void TearDown() override {
    // Server is null when SetUp skipped or failed early, and TearDown runs even then. The server
    // would run on by itself, so it is killed and waited for before its folder is removed.
    if (Server) {
      Server->kill();
      Server->waitForFinished(5000);
    }
  }

  QString Url(const char* path) const { return QString("https://127.0.0.1:%1/%2").arg(Port).arg(path); }
  QString CaFile() const { return Dir.path() + "/ca.pem"; }

  // The machine's environment without the variables that name trusted certificates, and
  // name = value when a name is given.
  static TProgramOptions WithEnvironment(const QString& name = {}, const QString& value = {}) {
    TProgramOptions options;
    // A bundle set on the developer's machine could otherwise change the outcome. Removal comes
    // before the insert, so a variable named by the caller is the only one of the three left.
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"}) options.Environment.remove(variable);
    if (!name.isEmpty()) options.Environment.insert(name, value);
    return options;
  }

  // Declared before Server, so it is destroyed after it and the folder outlives the process
  // working in it.
  QTemporaryDir Dir;
  std::unique_ptr<QProcess> Server;
  quint16 Port = 0;
};

TEST_F(TrustedCaTest, APrivateAuthorityIsTrustedOnlyWhenNamed) {
  const QStringList crawl = {"--no-robots", "--threads", "1", "--format", "txt", Url("index.html")};
  const std::string listed = Url("index.html").toStdString() + "\r\n" + Url("a.html").toStdString() + "\r\n";

  const TProgramOptions plain = WithEnvironment();
  const TProgramRun refused = RunCli(crawl, plain);
  ASSERT_TRUE(refused.Finished);
  EXPECT_EQ(refused.ExitCode, 4) << refused.Err.toStdString();
  EXPECT_TRUE(refused.Err.contains("TLS")) << refused.Err.toStdString();

  // Same environment as the refused run, so the option alone makes the difference.
  const TProgramRun named = RunCli(QStringList{"--ca-file", CaFile()} + crawl, plain);
  ASSERT_TRUE(named.Finished);
  EXPECT_EQ(named.ExitCode, 0) << named.Err.toStdString();
  EXPECT_EQ(named.Out.toStdString(), listed);

  for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    SCOPED_TRACE(variable);
    const TProgramRun fromEnvironment = RunCli(crawl, WithEnvironment(variable, CaFile()));
    ASSERT_TRUE(fromEnvironment.Finished);
    EXPECT_EQ(fromEnvironment.ExitCode, 0) << fromEnvironment.Err.toStdString();
    EXPECT_EQ(fromEnvironment.Out.toStdString(), listed);
  }

  // A missing file ends with 2 and a message naming the option, which sets it apart from the 4 of
  // a failed TLS connection.
  const TProgramRun missing = RunCli(QStringList{"--ca-file", Dir.path() + "/none.pem"} + crawl, plain);
  ASSERT_TRUE(missing.Finished);
  EXPECT_EQ(missing.ExitCode, 2);
  EXPECT_TRUE(missing.Err.contains("--ca-file")) << missing.Err.toStdString();
}

}  // namespace
