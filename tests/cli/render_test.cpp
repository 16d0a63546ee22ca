// --render-js on the command line: the summary of a crawl that renders nothing, the engine
// that is not installed, and the values refused.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

// Runs the command-line program against a local HTTP server and judges it from outside, by its
// exit code, its error output and the requests the server counted. SetUp starts the server and
// gives it three pages before each test. The tests then build command lines around Url() and vary
// the rendering options.
class CliRender : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    // Two shells and a page with links of its own.
    Server.ServeSite({
        {"/", "<title>Shell</title><div id=\"app\"></div><script src=\"/app.js\"></script>"
              "<a href=\"/b\">b</a><a href=\"/plain\">plain</a>"},
        {"/b", "<title>B</title><script>document.write('x')</script>"},
        {"/plain", "<title>Plain</title><p>" + std::string(300, 'x') + "</p>"},
    });
  }
  QString Url() const { return QString::fromStdString(Server.Url("/")); }

  TestHttpServer Server;
};

TEST_F(CliRender, NeverTellsHowManyPagesSeemToNeedJavaScript) {
  const TProgramRun run = RunCli({"--no-state", "--no-robots", Url()});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.constData();
  // The two are "/" and "/b", which carry scripts and little text; "/plain" has 300 characters of
  // text and no script.
  EXPECT_TRUE(run.Err.contains("2 pages seem to need JavaScript: --render-js auto renders them")) << run.Err.constData();
  // Following links does not load scripts, so a request here would mean that something rendered
  // the shell.
  EXPECT_EQ(Server.CountRequests("/app.js"), 0);
}

TEST_F(CliRender, WithoutTheBrowserEngineRenderingExitsTwo) {
  TProgramOptions options;
  // Hides an engine that the test machine may have on its PATH, so the outcome does not depend on
  // the machine.
  options.Environment.insert("PATH", "/nonexistent");
  for (const char* mode : {"auto", "always"}) {
    SCOPED_TRACE(mode);
    const TProgramRun run = RunCli({"--no-state", "--render-js", mode, Url()}, options);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains("rendering pages needs Chromium, which is not installed: install the package chromium"))
        << run.Err.constData();
  }
  // Has to stand before the last run, which does crawl the server.
  EXPECT_EQ(Server.Targets().size(), 0u);  // refused before any request
  // never needs none.
  const TProgramRun run = RunCli({"--no-state", "--no-robots", "--render-js", "never", Url()}, options);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.constData();
}

TEST_F(CliRender, BadValuesAreRefusedByName) {
  struct TCase {
    QStringList Args;
    const char* Names;
  };
  for (const TCase& test : {TCase{{"--render-js", "sometimes"}, "--render-js"},
                            TCase{{"--render-timeout", "0"}, "--render-timeout"},
                            TCase{{"--render-clients", "17"}, "--render-clients"},
                            TCase{{"--render-allow-host", "a b"}, "--render-allow-host"}}) {
    SCOPED_TRACE(test.Names);
    // The URL after the bad option is a good one, so the refusal comes from the option's value.
    const TProgramRun run = RunCli(test.Args + QStringList{"--no-state", Url()});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(test.Names)) << run.Err.constData();
  }
}

}  // namespace
