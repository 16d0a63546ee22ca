// A site behind a login and a scope the webmaster sets, through the command line: the
// options' bad values, a crawl of a site that needs Basic authentication or a cookie, and
// the password in none of the files or outputs a crawl writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <set>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

// Searched for as raw bytes in outputs and files, so it has to be a text that does not occur there
// by chance.
constexpr const char* Password = "Pw-9f3c1e77";

// As a set, the lines compare without regard to order or repeats.
std::set<std::string> LinesOf(const QByteArray& bytes) {
  std::set<std::string> lines;
  std::istringstream in(bytes.toStdString());
  for (std::string line; std::getline(in, line);) {
    // getline splits at the line feed only, so the carriage return of a CR LF ending is taken off
    // here. A line holding nothing else becomes empty and is left out.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// The password travels in the child's environment and never among its arguments.
TProgramOptions WithPassword(const char* password = Password) {
  TProgramOptions options;
  options.Environment.insert("VARNHOLT_PASSWORD", password);
  return options;
}

TEST(CliLoginScope, BadValuesExitTwoNamingTheOption) {
  struct TCase {
    QStringList Args;
    const char* Message;
  };
  // Each message starts with the option at fault. The two with a line break in the header state
  // the rule without repeating the value.
  const TCase cases[] = {
      {{"--header", "X-A: a\r\nX-B: b"}, "--header: a header name or value holding CR, LF or NUL is refused"},
      {{"--header", "X-A: a\nb"}, "--header: a header name or value holding CR, LF or NUL is refused"},
      {{"--header", "Host: other.example"}, "--header: Host cannot be set"},
      {{"--header", "Content-Length: 0"}, "--header: Content-Length cannot be set"},
      {{"--include", "a(b"}, "--include: the pattern \"a(b\" does not compile: missing ): a(b"},
      {{"--exclude", "x**"}, "--exclude: the pattern \"x**\" does not compile: bad repetition operator: **"},
      {{"--strip-query", ","}, "--strip-query: \",\" is not allowed"},
      {{"--cookies", "/nonexistent/cookies.txt"}, "--cookies: \"/nonexistent/cookies.txt\" is not allowed"},
  };
  for (const TCase& c : cases) {
    // No server is started for this test: status 2 has to come from reading the options, before
    // any request.
    const TProgramRun run = RunCli(c.Args + QStringList{"--no-state", "http://127.0.0.1:9/"});
    EXPECT_EQ(run.ExitCode, 2) << c.Args.join(' ').toStdString();
    EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.toStdString();
  }
  // The password only ever comes from the environment.
  TProgramOptions noPassword;
  // Removed explicitly, so a password set in the shell that runs the tests cannot make this case
  // pass.
  noPassword.Environment.remove("VARNHOLT_PASSWORD");
  const TProgramRun run = RunCli({"--user", "bob", "--no-state", "http://127.0.0.1:9/"}, noPassword);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(run.Err.contains("--user needs the password in the environment variable VARNHOLT_PASSWORD"));
  // A password on the command line is refused even when one is given.
  EXPECT_EQ(RunCli({"--password", "x", "http://127.0.0.1:9/"}).ExitCode, 2);
}

class CliLoginCrawl : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(Dir.isValid());
  }
  // Every file the crawls wrote into the test's folder, and the outputs, hold no password.
  void ExpectNoPasswordAnywhere(const TProgramRun& run) {
    EXPECT_FALSE(run.Out.contains(Password));
    EXPECT_FALSE(run.Err.contains(Password));
    int files = 0;
    // Hidden files are included, so a temporary file with a leading dot left behind by a crawl is
    // searched too.
    for (const QFileInfo& info : QDir(Dir.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
      QFile file(info.filePath());
      // A failed ASSERT ends this helper only, not the test that called it.
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_FALSE(file.readAll().contains(Password)) << info.fileName().toStdString();
      ++files;
    }
    EXPECT_GE(files, 2);  // the site map and the state file at least
  }
  QString StatePath() const { return Dir.filePath("site.sqlite"); }
  QString MapPath() const { return Dir.filePath("map.txt"); }

  TestHttpServer Server;
  QTemporaryDir Dir;
};

TEST_F(CliLoginCrawl, ABasicSiteIsCrawledInScopeWithoutLoggingOutAndThePasswordIsKeptNowhere) {
  // Basic authentication sends "user:password" in Base64 after the scheme name. The encoding
  // covers "bob:" and the password together, and the prefix is added afterwards.
  const QByteArray credentials = "Basic " + QByteArray("bob:").append(Password).toBase64();
  // Both links to /a lose their utm_ parameter and become /a?id=1, so they count as one page. /nf
  // is nofollow by its link, /hidden by the X-Robots-Tag header of the page that links to it, and
  // /private/p falls under --exclude.
  const std::map<QByteArray, TestResponse> pages = {
      {"/", TestResponse::Html("<title>Home</title><a href=/a?utm_source=x&id=1>a</a><a href=/a?id=1&utm_medium=y>a</a>"
                               "<a href=/account/logout>out</a><a href=/Sign-Out>out</a><a href=/nf rel=nofollow>n</a>"
                               "<a href=/xr>x</a><a href=/private/p>p</a>")},
      {"/a?id=1", TestResponse::Html("<title>A</title><a href=/logout>out</a>")},
      {"/xr", TestResponse::Html("<title>XR</title><a href=/hidden>h</a>").AddHeader("X-Robots-Tag", "nofollow")},
  };
  Server.SetFallback([&](const TestRequest& request) {
    // Any request lacking the login or the extra header gets 401, so a complete site map shows
    // that both went out with every page.
    if (request.Header("authorization") != credentials || request.Header("x-site") != "yes")
      return TestResponse::Html("<title>Login</title>", 401).AddHeader("WWW-Authenticate", "Basic realm=\"r\"");
    const auto page = pages.find(request.Path);
    // Unknown paths answer 200 with a title, so a link followed by mistake would show up in the
    // site map as well as in the request counts.
    return page == pages.end() ? TestResponse::Html("<title>Other</title>") : page->second;
  });
  const TProgramRun run =
      RunCli({"--user", "bob", "--header", "X-Site: yes", "--strip-query", "utm_*", "--respect-nofollow", "--exclude",
              "/private/", "--format", "txt", "-o", MapPath(), "--state", StatePath(), QString::fromStdString(Server.Url("/"))},
             WithPassword());
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  QFile map(MapPath());
  ASSERT_TRUE(map.open(QIODevice::ReadOnly));
  EXPECT_EQ(LinesOf(map.readAll()), (std::set<std::string>{Server.Url("/"), Server.Url("/a?id=1"), Server.Url("/xr")}));
  // Checked at the server, because a page could be requested and then merely left out of the site
  // map.
  for (const char* never : {"/account/logout", "/Sign-Out", "/logout", "/nf", "/hidden", "/private/p"})
    EXPECT_EQ(Server.CountRequests(never), 0) << never;
  // /account/logout and /Sign-Out on the home page and /logout on /a: matching ignores case and
  // looks below the first folder too.
  EXPECT_TRUE(run.Err.contains("3 logout links not followed")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("is plain HTTP: the user name and password travel unencrypted"));
  // Has to come before the crawls below, which write to the same two files.
  ExpectNoPasswordAnywhere(run);

  // --resume refuses another scope, and a crawl without the login, by name.
  TProgramOptions killed = WithPassword();
  bool sent = false;
  // A chain without end: "/" links to "/nextx", that to "/nextnextxx", and so on. The crawl cannot
  // finish by itself, and the delay leaves time for the signal to arrive in the middle.
  Server.SetFallback([](const TestRequest& request) {
    TestResponse page = TestResponse::Html("<title>P</title><a href=/next" + request.Path.mid(1) + "x>n</a>");
    page.DelayMs = 50;
    return page;
  });
  // Counted from here: the requests of the crawl above are already in the server's list.
  const std::size_t before = Server.Requests().size();
  killed.WhileRunning = [&](QProcess& process) {
    // The callback may run many times, and the signal must be sent only once. Waiting for eight
    // new requests makes sure the crawl is under way and has something to resume.
    if (sent || Server.Requests().size() < before + 8) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    sent = true;
  };
  const QStringList scope{"--user", "bob", "--include", "/next", "--state", StatePath()};
  // The result is not looked at; this run is there for the state file it leaves behind.
  RunCli(scope + QStringList{"-o", MapPath(), QString::fromStdString(Server.Url("/"))}, killed);
  // Without the signal there would be no interrupted crawl, and the refusals below would prove
  // nothing.
  ASSERT_TRUE(sent);
  // The stored scope has /next, this run asks for /other, and the refusal has to name that option.
  const TProgramRun refused = RunCli({"--resume", "--include", "/other", "--cookies", MapPath(), "--state", StatePath(),
                                      QString::fromStdString(Server.Url("/"))});
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_TRUE(refused.Err.contains("these differ: --include")) << refused.Err.toStdString();
  // The stopped crawl had no --strip-query, so this one is refused for it. The text is matched
  // only up to that name, so further options may follow it.
  const TProgramRun noLogin = RunCli({"--resume", "--strip-query", "x", "--state", StatePath(),
                                      QString::fromStdString(Server.Url("/"))});
  EXPECT_EQ(noLogin.ExitCode, 2);
  EXPECT_TRUE(noLogin.Err.contains("these differ: --strip-query")) << noLogin.Err.toStdString();
}

TEST_F(CliLoginCrawl, ASiteThatNeedsACookieGetsItFromTheFileAndA401SaysALoginIsNeeded) {
  Server.SetFallback([](const TestRequest& request) {
    // Compared as a whole, so sending the expired cookie along with sid would also end in 401.
    if (request.Header("cookie") != "sid=42") return TestResponse::Html("<title>Login</title>", 401);
    return TestResponse::Html("<title>In</title><a href=/logoff>bye</a><a href=/b>b</a>");
  });
  const QString url = QString::fromStdString(Server.Url("/"));
  const TProgramRun without = RunCli({"--no-state", url});
  // A start page that cannot be read without a login gives status 4, unlike the 2 of a bad option.
  EXPECT_EQ(without.ExitCode, 4);
  EXPECT_TRUE(without.Err.contains("answered 401: a login is needed")) << without.Err.toStdString();

  const QString cookies = Dir.filePath("cookies.txt");
  QFile file(cookies);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The fields are domain, subdomains, path, secure, expiry, name and value, separated by tabs.
  // Expiry 0 marks a session cookie, which is used; expiry 1 is one second into 1970 and long
  // past. The third line has no fields at all.
  file.write("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\t42\nbroken line\n"
             "127.0.0.1\tFALSE\t/\tFALSE\t1\told\tgone\n");
  // Closing writes out the buffer; before that, the program and the read below could see an
  // incomplete file.
  file.close();
  const QByteArray before = [&] {
    QFile f(cookies);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // Without -o the site map goes to standard output, where the next check reads it.
  const TProgramRun with = RunCli({"--cookies", cookies, "--format", "txt", "--no-state", url});
  ASSERT_EQ(with.ExitCode, 0) << with.Err.toStdString();
  EXPECT_EQ(LinesOf(with.Out), (std::set<std::string>{Server.Url("/"), Server.Url("/b")}));
  EXPECT_EQ(Server.CountRequests("/logoff"), 0);
  EXPECT_TRUE(with.Err.contains("1 line could not be read and was skipped (the first is line 3)")) << with.Err.toStdString();
  EXPECT_TRUE(with.Err.contains("1 cookie has expired")) << with.Err.toStdString();
  // The message gives the number of the line but not its text, since a damaged line may still hold
  // a cookie's value.
  EXPECT_FALSE(with.Err.contains("broken line"));
  QFile after(cookies);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);  // never written
}

}  // namespace
