// A list of sites crawled by one program run: twenty local sites, some at once, in shards
// that together take every site exactly once; bad lines and a failing site leave the other
// sites' maps written. And the JSON progress a scheduler follows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

// Gives one program run a file of site addresses and checks the maps, the summary on standard
// output, the messages and the exit code. SetUp starts twenty small servers. WriteSites and
// AllSites make the list, RunSites runs the program on it, and MapOf and SummarySites find the
// results for each site. Tests that expect maps create the maps folder before the run. The
// servers' own request counts show whether a site was crawled once, twice or not at all. The last
// test follows a single crawl through its JSON progress lines.
class CliSites : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Dir.isValid());
    for (int i = 0; i < 20; ++i) {
      // Held by pointer, so a growing vector moves the pointers and the running servers stay where
      // they are.
      auto server = std::make_unique<TestHttpServer>();
      ASSERT_TRUE(server->Start());
      // Two pages for each site, which is where the "2 listed" in the summary comes from.
      server->ServeSite({{"/", "<title>Site " + std::to_string(i) + "</title><a href=\"/p\">p</a>"},
                         {"/p", "<title>P</title>"}});
      Servers.push_back(std::move(server));
    }
  }

  // Writes one entry to a line, so the entry at index i is line i + 1 in the program's messages. A
  // second call replaces the file.
  QString WriteSites(const QStringList& lines) {
    const QString path = Dir.filePath("sites.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n').toUtf8() + "\n");
    return path;
  }
  QStringList AllSites() const {
    // The comment and the empty line are there to be skipped; the tests count twenty sites from
    // these 22 lines.
    QStringList lines{"# our sites", ""};
    for (const auto& server : Servers) lines << QString::fromStdString(server->Url("/"));
    return lines;
  }
  TProgramRun RunSites(const QString& sites, const QStringList& more = {}) {
    TProgramOptions options;
    options.TimeLimitMs = 120000;
    return RunCli(QStringList{"--sites", sites, "--threads", "2", "-o", Dir.filePath("maps/{host}-{port}.xml")} + more,
                  options);
  }
  QString MapOf(const TestHttpServer& server) const {
    return Dir.filePath(QStringLiteral("maps/127.0.0.1-%1.xml").arg(server.Port()));
  }
  // The sites the summary on standard output names, by their URL.
  static std::multiset<std::string> SummarySites(const TProgramRun& run) {
    // A multiset keeps repeats, so a site summarised twice shows up in the size and in
    // comparisons.
    std::multiset<std::string> sites;
    for (const QByteArray& line : run.Out.split('\n'))
      if (!line.isEmpty()) sites.insert(line.left(line.indexOf('\t')).toStdString());
    return sites;
  }

  std::vector<std::unique_ptr<TestHttpServer>> Servers;
  QTemporaryDir Dir;
};

TEST_F(CliSites, CrawlsEverySiteOnceSomeAtOnce) {
  ASSERT_TRUE(QDir(Dir.path()).mkpath("maps"));
  QStringList lines = AllSites();
  // Names site 3 twice more, once by its "/" address and once by BaseUrl(). The list then has 22
  // addresses for 20 sites.
  lines << QString::fromStdString(Servers[3]->Url("/")) << QString::fromStdString(Servers[3]->BaseUrl());
  const TProgramRun run = RunSites(WriteSites(lines), {"--parallel-sites", "4"});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  for (const auto& server : Servers) {
    QFile map(MapOf(*server));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly)) << map.fileName().toStdString();
    // /p is reached through a link, so finding it shows that the crawl went beyond the starting
    // page.
    EXPECT_TRUE(map.readAll().contains(QByteArray::fromStdString(server->Url("/p"))));
    EXPECT_EQ(server->CountRequests("/"), 1);  // the duplicates were crawled once
  }
  const std::multiset<std::string> summary = SummarySites(run);
  EXPECT_EQ(summary.size(), 20u) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains("\tstatus 0 (done)\t2 listed, 0 failed\t")) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.contains("2 line(s) name a site given before")) << run.Err.toStdString();
}

TEST_F(CliSites, ShardsTogetherTakeEverySiteExactlyOnce) {
  ASSERT_TRUE(QDir(Dir.path()).mkpath("maps"));
  const QString sites = WriteSites(AllSites());
  std::multiset<std::string> taken;
  for (int k = 0; k < 3; ++k) {
    const TProgramRun run = RunSites(sites, {"--shard", QStringLiteral("%1/3").arg(k)});
    EXPECT_EQ(run.ExitCode, 0) << k << ": " << run.Err.toStdString();
    const std::multiset<std::string> mine = SummarySites(run);
    // Twenty sites over three shards: 20 = 3 * 6 + 2, so shards 0 and 1 take seven and shard 2
    // takes six.
    EXPECT_EQ(mine.size(), k < 2 ? 7u : 6u) << k;  // lines k, k+3, ...
    taken.insert(mine.begin(), mine.end());
  }
  std::multiset<std::string> every;
  for (const auto& server : Servers) every.insert(server->Url("/"));
  // Equal multisets rule out both a site that no shard took and one that two shards took.
  EXPECT_EQ(taken, every);
  for (const auto& server : Servers) EXPECT_EQ(server->CountRequests("/"), 1);
}

TEST_F(CliSites, BadLinesAndAFailingSiteLeaveTheOthersWritten) {
  ASSERT_TRUE(QDir(Dir.path()).mkpath("maps"));
  const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(FreeLocalPort());
  const QStringList lines{QString::fromStdString(Servers[0]->Url("/")), "ftp://example.com/", "not a url at all",
                          QString(5000, 'x'), closed, "http://../", QString::fromStdString(Servers[1]->Url("/"))};
  const TProgramRun run = RunSites(WriteSites(lines));
  EXPECT_EQ(run.ExitCode, 4) << run.Err.toStdString();  // the largest: nothing indexed at the closed port
  EXPECT_TRUE(run.Err.contains("sites.txt line 2: \"ftp://example.com/\" was refused")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("sites.txt line 3:")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("sites.txt line 4: longer than 4096 bytes")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(("[127.0.0.1:" + closed.section(':', 2).chopped(1) + "] varnholt-sitemap: nothing indexed").toUtf8()))
      << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("sites.txt line 6: \"http://../\" was refused")) << run.Err.toStdString();
  // A file created for a refused line would raise this count.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);  // sites.txt, maps
  // The closed port leaves no map behind, not even an empty one.
  EXPECT_EQ(QDir(Dir.filePath("maps")).entryList(QDir::Files).size(), 2);
  EXPECT_TRUE(QFile::exists(MapOf(*Servers[0])));
  EXPECT_TRUE(QFile::exists(MapOf(*Servers[1])));
  EXPECT_TRUE(run.Out.contains((closed + "\tstatus 4 (nothing indexed)").toUtf8())) << run.Out.toStdString();
}

// A scheduler stops the batch with SIGTERM: the site under way writes what it found, the
// next one does not start, and the batch says so with 130.
TEST_F(CliSites, SigtermReachesTheCrawlUnderWayAndStartsNoFurtherSite) {
  ASSERT_TRUE(QDir(Dir.path()).mkpath("maps"));
  // Replaces the page from SetUp with one that leads on to /q, the page that will hold the crawl
  // up.
  Servers[0]->Route("/p", TestResponse::Html("<title>P</title><a href=\"/q\">q</a>"));
  TestResponse held = TestResponse::Html("<title>Q</title>");
  held.DelayMs = 30000;  // answered long after the signal
  Servers[0]->Route("/q", held);
  const QStringList lines{QString::fromStdString(Servers[0]->Url("/")), QString::fromStdString(Servers[1]->Url("/"))};
  TProgramOptions options;
  // The callback can run many times during one run; the flag makes sure that the signal is sent
  // once.
  bool signalled = false;
  options.WhileRunning = [&](QProcess& process) {
    // Waits until /q has been asked for. With one thread, "/" and "/p" are done by then and the
    // crawl is stuck on the held answer.
    if (!signalled && Servers[0]->CountRequests("/q") > 0) {
      signalled = true;
      ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    }
  };
  // Calls RunCli directly because RunSites makes its own options and has no way to pass the
  // callback.
  const TProgramRun run = RunCli(QStringList{"--sites", WriteSites(lines), "--threads", "1", "-o",
                                             Dir.filePath("maps/{host}-{port}.xml")},
                                 options);
  ASSERT_TRUE(run.Finished);
  EXPECT_TRUE(signalled);
  EXPECT_EQ(run.ExitCode, 130) << run.Err.toStdString();
  EXPECT_TRUE(QFile::exists(MapOf(*Servers[0])));  // the pages found so far
  // The second server was up the whole time, so no request means that its crawl was not begun.
  EXPECT_EQ(Servers[1]->Requests().size(), 0u);
  EXPECT_TRUE(run.Out.contains("\tstatus 130 (interrupted)")) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.contains("1 site(s) not started")) << run.Err.toStdString();
}

TEST_F(CliSites, TheListsOptionsAreCheckedBeforeAnything) {
  const QString sites = WriteSites(AllSites());
  struct TCase {
    QStringList Args;
    const char* Says;
  };
  // Shards count from 0, so 3/3 is out of range, and "1" lacks the number of shards. The other
  // cases break one rule each about what --sites and its companions need.
  const TCase cases[] = {
      {{"--sites", sites, "-o", "map.xml"}, "--sites needs -o with {host}"},
      {{"--sites", sites, "-o", "{host}.xml", "http://127.0.0.1/"}, "give no URL besides"},
      {{"--sites", sites, "-o", "{host}.xml", "--shard", "3/3"}, "--shard"},
      {{"--sites", sites, "-o", "{host}.xml", "--shard", "1"}, "--shard"},
      {{"--sites", sites, "-o", "{host}.xml", "--parallel-sites", "0"}, "--parallel-sites"},
      {{"--shard", "0/2", "http://127.0.0.1/"}, "--shard needs --sites FILE"},
      {{"--sites", Dir.filePath("missing.txt"), "-o", "{host}.xml"}, "--sites"},
  };
  for (const TCase& c : cases) {
    const TProgramRun run = RunCli(c.Args);
    EXPECT_EQ(run.ExitCode, 2) << c.Args.join(' ').toStdString();
    EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
  }
  // The list names real, running servers, so a check made too late would show up as a request
  // here.
  for (const auto& server : Servers) EXPECT_EQ(server->Requests().size(), 0u);
}

TEST_F(CliSites, JsonProgressEndsWithTheCrawlsCounts) {
  const TProgramRun run = RunCli({"--no-state", "--progress", "json", "-o", Dir.filePath("map.xml"),
                                  QString::fromStdString(Servers[0]->Url("/"))});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  QJsonObject last;
  // Standard error may carry other messages too, so just the lines that begin with a brace are
  // parsed. Each one overwrites last, which leaves the final report for the checks below.
  for (const QByteArray& line : run.Err.split('\n'))
    if (line.startsWith('{')) {
      QJsonParseError error{};
      // A line that does not parse gives an empty object, so a broken final line also fails the
      // checks on site and state.
      last = QJsonDocument::fromJson(line, &error).object();
      EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
  EXPECT_EQ(last["site"].toString().toStdString(), Servers[0]->Url("/"));
  EXPECT_EQ(last["state"].toString(), "finished");
  // The two pages of site 0, "/" and "/p".
  EXPECT_EQ(last["listed"].toInt(), 2);
  EXPECT_EQ(last["queued"].toInt(), 0);
  EXPECT_EQ(last["failed"].toInt(), 0);
  EXPECT_TRUE(last["failed_by_reason"].isObject());
  EXPECT_TRUE(last.contains("pages_per_s") && last.contains("elapsed_s"));
}

}  // namespace
