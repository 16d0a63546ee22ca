// Whole crawls through the command line against a site served by the test itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Link(const std::string& href, const std::string& text) {
  return QByteArray::fromStdString("<a href=\"" + href + "\">" + text + "</a>");
}

// "/" links to /m and /z, /m to /a. With one client the pages arrive as /, /m, /z, /a;
// by URL they are /, /a, /m, /z; by title Apple (/z), Home (/), Mango (/a), Zebra (/m).
class CliSmallSite : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    Server.ServeSite({
        {"/", "<title>Home</title><a href=\"/m\">m</a> <a href=\"z\">z</a> <a href=\"/missing\">gone</a>"},
        {"/m", "<title>Zebra</title><a href=\"/a\">a</a> <a href=\"/\">home</a>"},
        {"/z", "<title>Apple</title>"},
        {"/a", "<title>Mango</title>"},
    });
    ASSERT_TRUE(Dir.isValid());
  }
  QString Url(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }
  std::string U(const std::string& path) const { return Server.Url(path); }

  TestHttpServer Server;
  QTemporaryDir Dir;
};

TEST_F(CliSmallSite, TextSitemapToStdoutWithOnlyTheSummaryOnStderr) {
  // The second crawl compares with the first one in the site's crawl store.
  const char* changes = "; first crawl of this site: 4 new, 0 changed, 0 unchanged, 0 gone\n";
  for (const QStringList& output : {QStringList{}, QStringList{"-o", "-"}}) {
    TProgramRun run = RunCli(output + QStringList{"--threads", "1", "--format", "txt", Url("/")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.toStdString(), U("/") + "\r\n" + U("/m") + "\r\n" + U("/z") + "\r\n" + U("/a") + "\r\n");
    // Not a terminal: no progress line, no carriage return, no escape sequence.
    EXPECT_EQ(run.Err.toStdString(),
              "Indexing pages has been finished!\n4 pages indexed\n"
              "4 pages listed, 1 not found (404), 0 left out by robots.txt, 0 not indexable (0 redirected, 0 status, 0 noindex, "
              "0 canonical, 0 other origin), 0 failed" + std::string(changes));
    changes = "; since the last crawl: 0 new, 0 changed, 4 unchanged, 0 gone\n";
  }
}

// A port on 127.0.0.1 that nothing listens on: bound once by the test, then closed.
quint16 ClosedPort() {
  const quint16 port = FreeLocalPort();
  return port == 0 ? 9 : port;
}

// Not a single page indexed: exit 4 with the reason on stderr (also with -q), and the site
// map that is already there stays as it was.
TEST_F(CliSmallSite, NothingIndexedExitsFourAndKeepsTheOldSiteMap) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  const std::vector<std::pair<std::string, std::string>> cases{
      {U("/missing"), "the starting page " + U("/missing") + " answered 404 (not found)"},
      {refused, "connection refused by " + refused.substr(7, refused.size() - 8)},
  };
  const QString path = Dir.filePath("good.xml");
  for (const auto& [url, reason] : cases) {
    for (const QStringList& quiet : {QStringList{}, QStringList{"-q"}}) {
      SCOPED_TRACE(url + " " + quiet.join(' ').toStdString());
      {
        std::ofstream good(path.toStdString(), std::ios::binary | std::ios::trunc);
        good << "<urlset>four good pages</urlset>";
      }
      TProgramRun run = RunCli(quiet + QStringList{"-o", path, QString::fromStdString(url)});
      ASSERT_TRUE(run.Finished);
      EXPECT_EQ(run.ExitCode, 4);
      EXPECT_EQ(run.Err.toStdString(), "varnholt-sitemap: nothing indexed: " + reason + ".\n");
      EXPECT_EQ(ReadFileBytes(path), "<urlset>four good pages</urlset>");
    }
  }
  // To standard output: nothing is written there either.
  TProgramRun toStdout = RunCli({"--format", "txt", Url("/missing")});
  EXPECT_EQ(toStdout.ExitCode, 4);
  EXPECT_TRUE(toStdout.Out.isEmpty());
}

// A small page limit ends the crawl with that many pages and says so.
TEST_F(CliSmallSite, MaxPagesEndsTheCrawlWithANote) {
  TProgramRun run = RunCli({"--threads", "1", "--max-pages", "2", "--format", "txt", Url("/")});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out.toStdString(), U("/") + "\r\n" + U("/m") + "\r\n");
  EXPECT_EQ(run.Err.toStdString(), "Indexing pages has been finished!\n2 pages indexed\n"
                                   "2 pages listed, 0 not found (404), 0 left out by robots.txt, 0 not indexable (0 redirected, 0 status, "
                                   "0 noindex, 0 canonical, 0 other origin), 0 failed; first crawl of this site: "
                                   "2 new, 0 changed, 0 unchanged, 0 gone\n"
                                   "Note: The page limit of 2 pages was reached; 2 URLs were left out.\n");
}

// robots.txt is obeyed and --no-robots reads none; the listing test leaves out what search
// engines would not index unless --list-all; the summary counts each.
TEST_F(CliSmallSite, SearchEngineSwitches) {
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /z\n"));
  Server.Route("/a", TestResponse::Html("<meta name=robots content=noindex><title>Mango</title>"));
  struct TCase {
    QStringList Switches;
    std::string Listed;  // the text list
    const char* Summary;
    int RobotsRequests;
  };
  const TCase cases[] = {
      {{}, U("/") + "\r\n" + U("/m") + "\r\n",
       "2 pages listed, 1 not found (404), 1 left out by robots.txt, 1 not indexable (0 redirected, 0 status, 1 noindex, 0 canonical, "
       "0 other origin), "
       "0 failed; first crawl of this site: 2 new, 0 changed, 0 unchanged, 0 gone\n",
       1},
      {{"--no-robots"}, U("/") + "\r\n" + U("/m") + "\r\n" + U("/z") + "\r\n",
       "3 pages listed, 1 not found (404), 0 left out by robots.txt, 1 not indexable", 0},
      {{"--no-robots", "--list-all"}, U("/") + "\r\n" + U("/m") + "\r\n" + U("/z") + "\r\n" + U("/a") + "\r\n",
       "4 pages listed, 1 not found (404), 0 left out by robots.txt, 0 not indexable", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Switches.join(' ').toStdString());
    Server.ClearRequests();
    TProgramRun run = RunCli(c.Switches + QStringList{"--threads", "1", "--format", "txt", Url("/")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.toStdString(), c.Listed);
    EXPECT_TRUE(run.Err.contains(c.Summary)) << run.Err.toStdString();
    EXPECT_EQ(Server.CountRequests("/robots.txt"), c.RobotsRequests);
    EXPECT_EQ(Server.CountRequests("/z"), c.RobotsRequests == 0 ? 1 : 0);
  }
}

// Paths that differ only in letter case are pages of their own; --fold-case makes them one.
TEST_F(CliSmallSite, FoldCaseMakesPathsThatDifferInLetterCaseOnePage) {
  Server.Route("/", TestResponse::Html("<title>Home</title>" + Link("/Alpha", "A") + Link("/alpha", "a") +
                                       Link("/ALPHA", "AA")));
  for (const char* path : {"/Alpha", "/alpha", "/ALPHA"}) Server.Route(path, TestResponse::Html("<title>T</title>"));
  const std::string all = U("/") + "\r\n" + U("/ALPHA") + "\r\n" + U("/Alpha") + "\r\n" + U("/alpha") + "\r\n";
  const std::string folded = U("/") + "\r\n" + U("/Alpha") + "\r\n";
  for (const auto& [switches, listed] : {std::pair{QStringList{}, all}, std::pair{QStringList{"--fold-case"}, folded}}) {
    SCOPED_TRACE(switches.join(' ').toStdString());
    Server.ClearRequests();
    TProgramRun run = RunCli(switches + QStringList{"--no-robots", "--threads", "1", "--format", "txt", Url("/")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.toStdString(), listed);
  }
}

// A site map lists one origin: the pages of another port of the same host are crawled, and
// listed only where they redirect into the starting URL's origin.
TEST_F(CliSmallSite, PagesOfAnotherPortOfTheHostAreNotListed) {
  TestHttpServer other;
  ASSERT_TRUE(other.Start());
  Server.Route("/", TestResponse::Html("<title>Home</title>" + Link(other.Url("/other"), "other") +
                                       Link(other.Url("/back"), "back")));
  Server.Route("/back", TestResponse::Html("<title>Back</title>"));
  other.Route("/other", TestResponse::Html("<title>Other</title>" + Link(U("/z"), "z")));
  other.Route("/back", TestResponse::Redirect(301, QByteArray::fromStdString(U("/back"))));
  TProgramRun run = RunCli({"--threads", "1", "--format", "txt", Url("/")});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0);
  const std::string out = run.Out.toStdString();
  for (const char* page : {"/", "/back", "/z"}) EXPECT_NE(out.find(U(page) + "\r\n"), std::string::npos) << page;
  EXPECT_EQ(out.find(other.Url("/")), std::string::npos) << out;
  EXPECT_EQ(other.CountRequests("/other"), 1);
  EXPECT_TRUE(run.Err.contains("1 not indexable (0 redirected, 0 status, 0 noindex, 0 canonical, 1 other origin)"))
      << run.Err.toStdString();
}

// A robots.txt longer than the 500 KiB that are read: the line the cap cuts is dropped, not
// read as the rule it was cut to ("Disallow: /private" cut to "Disallow: /").
TEST_F(CliSmallSite, RobotsTxtLineCutByTheCapIsDropped) {
  const std::size_t cap = 500 * 1024;
  std::string robots = "User-agent: *\nDisallow: /z\n";
  robots += "#" + std::string(cap - robots.size() - 2 - std::string("Disallow: /").size(), 'x') + "\n";
  robots += "Disallow: /private\n";
  ASSERT_EQ(robots.substr(cap - 11, 11), "Disallow: /");
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", QByteArray::fromStdString(robots)));
  TProgramRun run = RunCli({"--threads", "1", "--list-all", "--format", "txt", Url("/")});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out.toStdString(), U("/") + "\r\n" + U("/m") + "\r\n" + U("/a") + "\r\n");
}

// The starting host's unreadable robots.txt is why nothing was indexed, told even when quiet.
TEST_F(CliSmallSite, UnreadableRobotsTxtIsToldEvenWhenQuiet) {
  Server.Route("/robots.txt", TestResponse::Html("busy", 503));
  TProgramRun run = RunCli({"--quiet", "--format", "txt", Url("/")});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_EQ(run.Err.toStdString(), "varnholt-sitemap: nothing indexed: the robots.txt of the starting page " + U("/") +
                                       " could not be read (HTTP status 503).\n");
  EXPECT_EQ(Server.CountRequests("/"), 0);
}

TEST_F(CliSmallSite, DelaySpacesTheRequests) {
  TProgramRun run = RunCli({"--no-robots", "--delay", "150", "--threads", "5", "--format", "txt", Url("/")});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0);
  const std::vector<TestRequest>& requests = Server.Requests();
  ASSERT_EQ(requests.size(), 5u);  // "/", "/m", "/z", "/missing", "/a"
  // Arrivals, not starts, are seen here: a request sent late on a busy machine shortens the
  // gap after it (two arrivals may even meet), so the gaps are not checked one by one. Each
  // hand-out is at least 150 ms after the one before, so the last arrives at least 4 x 150 ms
  // after the first was handed out; one delay's worth is left for the first's lateness
  // (without the delay the span is about 0 ms). The exact spacing is tested on the engine's
  // clock with the scripted client.
  EXPECT_GE(requests.back().ArrivalMs - requests.front().ArrivalMs, 3 * 150);
}

// A compressed XML site map, and the file told on standard error (no split is needed for
// four pages: the set is the one file).
TEST_F(CliSmallSite, CompressedXmlFileIsToldAndHoldsEveryPage) {
  const QString path = Dir.filePath("map.xml.gz");
  TProgramRun run = RunCli({"--sitemap-url", "https://maps.example/", "-o", path, Url("/")});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Err.contains("Written: " + path.toUtf8() + "\n")) << run.Err.toStdString();
  QProcess gunzip;
  gunzip.start("gzip", {"-dc", path});
  ASSERT_TRUE(gunzip.waitForFinished(10000));
  const QByteArray text = gunzip.readAllStandardOutput();
  EXPECT_TRUE(text.contains("xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"")) << text.toStdString();
  for (const char* page : {"/", "/m", "/z", "/a"})
    EXPECT_EQ(text.count("<loc>" + QByteArray::fromStdString(U(page)) + "</loc>"), 1) << page;
}

TEST_F(CliSmallSite, EachFormatWrittenToAFile) {
  struct TCase {
    const char* Format;
    std::vector<QByteArray> Holds;
  };
  const TCase cases[] = {
      {"xml",
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "<loc>" + QByteArray::fromStdString(U("/")) + "</loc>",
        "<loc>" + QByteArray::fromStdString(U("/a")) + "</loc>", "<priority>0.5</priority>", "</urlset>\r\n"}},
      {"html-url", {Link(U("/m"), U("/m")), Link(U("/a"), U("/a")), "4 pages indexed", "<h1>Site Map</h1>"}},
      {"html-title", {Link(U("/m"), "Zebra"), Link(U("/z"), "Apple"), "4 pages indexed", "</html>\r\n"}},
      {"txt", {QByteArray::fromStdString(U("/z") + "\r\n")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format);
    const QString path = Dir.filePath(QString("map.") + c.Format);
    TProgramRun run = RunCli({"--quiet", "--format", c.Format, "-o", path, Url("/")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();  // --quiet
    const QByteArray written = ReadFileBytes(path);
    for (const QByteArray& part : c.Holds) EXPECT_TRUE(written.contains(part)) << part.toStdString();
    EXPECT_FALSE(written.contains("/missing"));  // a 404 is not listed
    EXPECT_EQ(written.count(QByteArray::fromStdString(U("/z"))), c.Format == std::string("html-url") ? 2 : 1);
  }
}

// A named pipe or a symbolic link as the output stays what it is: the pipe receives the
// site map, the link's target is replaced, the link itself is kept.
TEST_F(CliSmallSite, OutputIntoAPipeOrThroughASymbolicLink) {
  const std::string expected = U("/") + "\r\n" + U("/a") + "\r\n" + U("/m") + "\r\n" + U("/z") + "\r\n";
  const QByteArray fifo = Dir.filePath("pipe").toLocal8Bit();
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  QByteArray received;
  auto drain = [&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  };
  TProgramOptions options;
  options.WhileRunning = [&](QProcess&) { drain(); };
  TProgramRun piped = RunCli({"--quiet", "--sort", "url", "--format", "txt", "-o", QString::fromLocal8Bit(fifo), Url("/")}, options);
  drain();
  ::close(reader);
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err.toStdString();
  EXPECT_EQ(received.toStdString(), expected);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  const QString target = Dir.filePath("real.txt"), link = Dir.filePath("link.txt");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older site map\n");
  }
  ASSERT_TRUE(QFile::link(target, link));
  TProgramRun linked = RunCli({"--quiet", "--sort", "url", "--format", "txt", "-o", link, Url("/")});
  EXPECT_EQ(linked.ExitCode, 0) << linked.Err.toStdString();
  EXPECT_EQ(ReadFileBytes(target).toStdString(), expected);
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
}

// An -o link is checked where it leads before the crawl: a link into a folder that cannot
// take the file is refused at once (exit 1, no request made), not after the whole crawl.
TEST_F(CliSmallSite, ALinkIntoAFolderThatCannotTakeTheFileIsRefusedBeforeTheCrawl) {
  { QFile plain(Dir.filePath("plain")); ASSERT_TRUE(plain.open(QIODevice::WriteOnly)); }
  ASSERT_TRUE(QDir(Dir.path()).mkdir("locked"));
  { QFile old(Dir.filePath("locked/map.xml")); ASSERT_TRUE(old.open(QIODevice::WriteOnly)); old.write("old"); }
  struct TCase {
    const char* Target;
    const char* Reason;
    bool NeedsPermissions;
  };
  const TCase cases[] = {
      {"missing/map.xml", "No such file or directory", false},
      {"plain/map.xml", "Not a directory", false},
      {"locked/map.xml", "Permission denied", true},  // replaced whole, so its folder must take a new file
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    if (c.NeedsPermissions && ::geteuid() == 0) {
      std::cerr << "[ SKIPPED ] " << c.Target << ": root may write into any folder\n";
      continue;
    }
    if (c.NeedsPermissions) {
      ASSERT_EQ(::chmod(Dir.filePath("locked").toLocal8Bit().constData(), 0555), 0);
    }
    const QString link = Dir.filePath("link.xml");
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(Dir.filePath(c.Target), link));
    const std::size_t requestsBefore = Server.Requests().size();
    TProgramRun run = RunCli({"--quiet", "-o", link, Url("/")});
    if (c.NeedsPermissions) ::chmod(Dir.filePath("locked").toLocal8Bit().constData(), 0755);
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(link.toUtf8())) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Reason)) << run.Err.toStdString();
    EXPECT_EQ(Server.Requests().size(), requestsBefore);
  }
}

// An output that blocks (a named pipe nobody opens for reading) still ends on Ctrl+C or
// SIGTERM, with exit 130. The signal is sent again until the program ends, so it does not
// matter whether the first one arrives during the crawl (which it pauses) or the output.
TEST_F(CliSmallSite, AnInterruptEndsABlockedOutput) {
  const QByteArray fifo = Dir.filePath("nobody-reads").toLocal8Bit();
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    Server.ClearRequests();
    TProgramOptions options;
    options.TimeLimitMs = 20000;
    QElapsedTimer sinceLastSignal;
    options.WhileRunning = [&](QProcess& process) {
      if (Server.CountRequests("/a") == 0) return;  // the last page of the crawl
      if (sinceLastSignal.isValid() && sinceLastSignal.elapsed() < 250) return;
      ::kill(static_cast<pid_t>(process.processId()), signalNumber);
      sinceLastSignal.start();
    };
    TProgramRun run = RunCli({"--quiet", "--threads", "1", "-o", QString::fromLocal8Bit(fifo), Url("/")}, options);
    ASSERT_TRUE(run.Finished) << "still blocked after the signals";
    EXPECT_EQ(run.ExitCode, 130) << run.Err.toStdString();
  }
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"nobody-reads"});
}

TEST_F(CliSmallSite, SortOrders) {
  struct TCase {
    const char* Sort;
    std::vector<std::string> Paths;
  };
  const TCase cases[] = {
      {"none", {"/", "/m", "/z", "/a"}},
      {"url", {"/", "/a", "/m", "/z"}},
      {"title", {"/z", "/", "/a", "/m"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sort);
    TProgramRun run = RunCli({"--threads", "1", "--format", "txt", "--sort", c.Sort, Url("/")});
    EXPECT_EQ(run.ExitCode, 0);
    std::string expected;
    for (const std::string& path : c.Paths) expected += U(path) + "\r\n";
    EXPECT_EQ(run.Out.toStdString(), expected);
  }
}

TEST_F(CliSmallSite, CrawlSettingsReachTheRequests) {
  TProgramRun run = RunCli({"--depth", "1", "--threads", "30", "--timeout", "5", "--agent", "SiteMapTester/2.0",
                            "--must-not-contain", "z", "--format", "txt", Url("/")});
  EXPECT_EQ(run.ExitCode, 0);
  // Depth 1 never reaches /a; the filter keeps /z out.
  EXPECT_EQ(run.Out.toStdString(), U("/") + "\r\n" + U("/m") + "\r\n");
  EXPECT_EQ(Server.CountRequests("/a"), 0);
  EXPECT_EQ(Server.CountRequests("/z"), 0);
  ASSERT_FALSE(Server.Requests().empty());
  EXPECT_EQ(Server.Requests()[0].Header("user-agent"), "SiteMapTester/2.0");

  TProgramRun firstOnly = RunCli({"--depth", "0", "--format", "txt", Url("/")});
  EXPECT_EQ(firstOnly.Out.toStdString(), U("/") + "\r\n");
}

TEST_F(CliSmallSite, UrlFilterWordsAndTheirAllSwitches) {
  struct TCase {
    QStringList Filter;
    std::vector<std::string> Paths;  // sorted by URL
  };
  const TCase cases[] = {
      {{"--must-contain", "m,a"}, {"/", "/a", "/m"}},
      {{"--must-contain", "m;a", "--must-contain-all"}, {"/"}},
      {{"--must-not-contain", "m a"}, {"/", "/z"}},
      {{"--must-not-contain", "m", "--must-not-contain", "a", "--must-not-contain-all"}, {"/", "/a", "/m", "/z"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter.join(' ').toStdString());
    TProgramRun run = RunCli(c.Filter + QStringList{"--sort", "url", "--format", "txt", Url("/")});
    EXPECT_EQ(run.ExitCode, 0);
    std::string expected;
    for (const std::string& path : c.Paths) expected += U(path) + "\r\n";
    EXPECT_EQ(run.Out.toStdString(), expected);
  }
}

TEST_F(CliSmallSite, ProxyPasswordIsUsedButNeverPrinted) {
  const QByteArray password = "Pw-4f9c1e-never-shown";
  Server.Route("http://site.invalid/",
               TestResponse::WithType(407, "text/html", "<title>Proxy</title>")
                   .AddHeader("Proxy-Authenticate", "Basic realm=\"proxy\""));
  TProgramOptions options;
  options.Environment.insert("VARNHOLT_PROXY_PASSWORD", QString::fromUtf8(password));
  options.TimeLimitMs = 30000;
  const QString port = QString::number(Server.Port());

  const QStringList runs[] = {
      {"--proxy", "127.0.0.1", "--proxy-port", port, "--proxy-user", "bob", "--format", "html-title", "-o", "-",
       "http://site.invalid/"},
      {"--proxy-user", "bob", "http://site.invalid/"},           // refused: no proxy
      {"--proxy", "127.0.0.1", "--proxy-user", "bob", "site"},  // refused address
      {"--help"},
  };
  for (const QStringList& args : runs) {
    SCOPED_TRACE(args.join(' ').toStdString());
    TProgramRun run = RunCli(args, options);
    ASSERT_TRUE(run.Finished);
    EXPECT_FALSE(run.Out.contains(password));
    EXPECT_FALSE(run.Err.contains(password));
    EXPECT_FALSE(run.Out.contains(password.toBase64()));
  }
  // The crawl went through the proxy (absolute form) and answered its challenge with the
  // password taken from the environment.
  bool viaProxy = false, authenticated = false;
  for (const TestRequest& request : Server.Requests()) {
    viaProxy |= request.Target == "http://site.invalid/";
    authenticated |= request.Header("proxy-authorization") == "Basic " + ("bob:" + password).toBase64();
  }
  EXPECT_TRUE(viaProxy);
  EXPECT_TRUE(authenticated);
}

// Pages that answer only after a long time keep requests in flight until the interrupt.
class CliSlowSite : public CliSmallSite {
 protected:
  void SetUp() override {
    CliSmallSite::SetUp();
    std::string home = "<title>Home</title><a href=\"/fast1\">1</a><a href=\"/fast2\">2</a>";
    for (int k = 1; k <= 4; ++k) {
      const std::string path = "/slow" + std::to_string(k);
      home += "<a href=\"" + path + "\">s</a>";
      TestResponse slow = TestResponse::Html(QByteArray::fromStdString("<title>Slow</title>"));
      slow.DelayMs = 60000;
      Server.Route(path, slow);
    }
    Server.Route("/", TestResponse::Html(QByteArray::fromStdString(home)));
    Server.Route("/fast1", TestResponse::Html("<title>Fast one</title>"));
    Server.Route("/fast2", TestResponse::Html("<title>Fast two</title>"));
  }
  bool AllSlowPagesRequested() const {
    for (int k = 1; k <= 4; ++k)
      if (Server.CountRequests("/slow" + std::to_string(k)) == 0) return false;
    return true;
  }
};

TEST_F(CliSlowSite, InterruptWritesThePagesFoundSoFarAndExits130) {
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    Server.ClearRequests();
    const QString path = Dir.filePath("partial.txt");
    QFile::remove(path);
    TProgramOptions options;
    options.TimeLimitMs = 20000;
    bool sent = false;
    QElapsedTimer sinceAllRequested;
    options.WhileRunning = [&](QProcess& process) {
      if (sent || !AllSlowPagesRequested()) return;
      if (!sinceAllRequested.isValid()) sinceAllRequested.start();
      if (sinceAllRequested.elapsed() < 300) return;  // let the fast pages complete
      ::kill(static_cast<pid_t>(process.processId()), signalNumber);
      sent = true;
    };
    TProgramRun run = RunCli({"--format", "txt", "--sort", "url", "-o", path, Url("/")}, options);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(run.Finished) << "no exit after the interrupt";
    EXPECT_EQ(run.ExitCode, 130);
    EXPECT_EQ(ReadFileBytes(path).toStdString(), U("/") + "\r\n" + U("/fast1") + "\r\n" + U("/fast2") + "\r\n");
    EXPECT_TRUE(run.Err.contains("3 pages indexed")) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("Indexing pages has been finished!"));
  }
}

TEST_F(CliSlowSite, ProgressLineOnATerminal) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 200;
  size.ws_row = 24;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  TProgramOptions options;
  options.ChildSetup = [slave] { ::dup2(slave, STDERR_FILENO); };
  options.TimeLimitMs = 20000;
  QByteArray terminal;
  bool sent = false;
  QElapsedTimer sinceAllRequested;
  auto readTerminal = [&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) terminal.append(buffer, n);
  };
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  options.WhileRunning = [&](QProcess& process) {
    readTerminal();
    if (sent || !AllSlowPagesRequested()) return;
    if (!sinceAllRequested.isValid()) sinceAllRequested.start();
    if (sinceAllRequested.elapsed() < 700) return;  // several redraws
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    sent = true;
  };
  TProgramRun run = RunCli({"--format", "txt", Url("/")}, options);
  readTerminal();
  ::close(slave);
  ::close(master);
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 130);
  EXPECT_TRUE(terminal.contains("\r3 pages indexed, 0 queued, 4 in flight, 0:0")) << terminal.toStdString();
  EXPECT_TRUE(terminal.contains("\033[K"));
  // The line is removed before the summary, so the summary starts on a clean line.
  EXPECT_TRUE(terminal.contains("\r\033[KCrawl interrupted: 3 pages indexed so far")) << terminal.toStdString();
  // Redrawn only when the text changes, at most ten times a second: well under 100 draws.
  EXPECT_LT(terminal.count("\r"), 100);
}

// The sample site of the demo, served from the repository folder.
TEST(CliSampleSite, CrawlsTheDemoSite) {
  EnsureCoreApplication();
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  namespace fs = std::filesystem;
  // Served like a static file server: the query is ignored, a folder serves its index.html.
  const fs::path root = fs::path(VARNHOLT_SOURCE_DIR) / "examples" / "site";
  std::map<QByteArray, TestResponse> files;
  int htmlPages = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string rel = "/" + fs::relative(entry.path(), root).generic_string();
    const std::string ext = entry.path().extension().string();
    const QByteArray type = ext == ".html"  ? "text/html"
                            : ext == ".css" ? "text/css"
                            : ext == ".pdf" ? "application/pdf"
                                            : "image/jpeg";
    const TestResponse response = TestResponse::WithType(200, type, QByteArray::fromStdString(bytes.str()));
    files.emplace(QByteArray::fromStdString(rel), response);
    if (ext == ".html") ++htmlPages;
    if (entry.path().filename() == "index.html")
      files.emplace(QByteArray::fromStdString(rel.substr(0, rel.size() - 10)), response);
  }
  server.SetFallback([&files](const TestRequest& request) {
    QByteArray path = request.Path;
    if (const qsizetype query = path.indexOf('?'); query >= 0) path.truncate(query);
    auto found = files.find(path);
    return found != files.end() ? found->second : TestResponse::WithType(404, "text/html", "<title>Not found</title>");
  });
  ASSERT_GE(htmlPages, 25);

  const QString start = QString::fromStdString(server.Url("/index.html"));
  TProgramRun run = RunCli({"--format", "html-title", "--sort", "url", "-o", "-", start});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QByteArray& map = run.Out;
  for (const char* page : {"/index.html", "/menu/allergens.html", "/news/archive.html?year=2023", "/team/lena.html",
                           "/wholesale/order-form.html", "/gallery/"})
    EXPECT_TRUE(map.contains(QByteArray::fromStdString(server.Url(page)) + "\">")) << page;
  for (const char* never : {".pdf", ".jpg", ".css", "mailto:", "example.org", "example.com", "#", "christmas"})
    EXPECT_FALSE(map.contains(never)) << never;
  EXPECT_TRUE(map.contains(">Birchwood Bakery - Fresh bread in Eastbridge since 1987<"));
  EXPECT_TRUE(map.contains("Caf\xE9 - Birchwood Bakery") || map.contains("Caf\xC3\xA9 - Birchwood Bakery"));
  EXPECT_EQ(server.CountRequests("/files/allergens.pdf"), 0);
  EXPECT_EQ(server.CountRequests("/images/oven.jpg"), 0);
}

}  // namespace
