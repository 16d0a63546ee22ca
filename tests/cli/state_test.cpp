// The crawl state through the command line: a crawl killed again and again and resumed each
// time lists what an uninterrupted one lists, a state file that cannot be used is refused
// before any request, and a full disk costs the state file but not the site map.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "store/CrawlStore.h"
#include "support/TestHttpServer.h"

namespace {

constexpr int SitePages = 2000;

// Page i links to the next page (so every page is reached) and to four others spread over
// the site; anything else is a 404.
TestResponse GeneratedPage(const TestRequest& request) {
  const std::string path = request.Path.toStdString();
  int page = -1;
  if (std::sscanf(path.c_str(), "/p%d.html", &page) != 1 || page < 0 || page >= SitePages ||
      path != "/p" + std::to_string(page) + ".html")
    return TestResponse::Html("<title>Not Found</title>", 404);
  std::string body = "<title>Page " + std::to_string(page) + "</title>";
  for (int step : {1, 7, 131, 997, 1499})
    body += "<a href=\"/p" + std::to_string((page * 3 + step) % SitePages) + ".html\">x</a>";
  return TestResponse::Html(QByteArray::fromStdString(body));
}

std::vector<std::string> Lines(const QByteArray& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes.toStdString());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class CliState : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    Server.SetFallback([this](const TestRequest& request) {
      TestResponse response = GeneratedPage(request);
      response.DelayMs = PageDelayMs;
      return response;
    });
    ASSERT_TRUE(Dir.isValid());
  }
  QString StartUrl() const { return QString::fromStdString(Server.Url("/p0.html")); }
  QString StatePath() const { return Dir.filePath("site.sqlite"); }
  // The paths requested from the request at index `from` on.
  std::vector<std::string> PathsSince(std::size_t from) const {
    std::vector<std::string> paths;
    for (std::size_t k = from; k < Server.Requests().size(); ++k) paths.push_back(Server.Requests()[k].Path.toStdString());
    return paths;
  }

  TestHttpServer Server;
  QTemporaryDir Dir;
  int PageDelayMs = 0;  // before each page is answered
};

// A seeded series of kills at random moments, each followed by --resume, until a run ends
// on its own: the site map equals the uninterrupted crawl's, lists no URL twice, and a run
// fetches again only pages of the run before it, never more than one batch.
TEST_F(CliState, KilledAgainAndAgainTheResumedCrawlListsWhatOneCrawlLists) {
  const QStringList common{"--threads", "3", "--format", "txt", "-q"};
  const TProgramRun reference = RunCli(common + QStringList{"--no-state", StartUrl()});
  ASSERT_EQ(reference.ExitCode, 0) << reference.Err.toStdString();
  std::vector<std::string> expected = Lines(reference.Out);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(SitePages));
  std::sort(expected.begin(), expected.end());
  Server.ClearRequests();

  std::mt19937 random(20);
  std::uniform_int_distribution<int> killAfterMs(150, 1600);
  const QStringList stateful = common + QStringList{"--state", StatePath()};
  std::set<std::string> fetchedBefore;  // by the runs before this one
  std::set<std::string> committed;      // fetched, as the store holds it after the run before
  int kills = 0;
  TProgramRun last;
  for (int run = 0; run <= 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::size_t firstRequest = Server.Requests().size();
    TProgramOptions options;
    options.TimeLimitMs = 30000;
    QElapsedTimer clock;
    clock.start();
    const int killAt = killAfterMs(random);
    bool killed = false;
    if (run < 20) {
      options.WhileRunning = [&](QProcess& process) {
        if (killed || clock.elapsed() < killAt) return;
        process.kill();  // SIGKILL
        killed = true;
      };
    }
    // During the series every page takes 60 ms, three at a time: at most 50 pages a second,
    // so the 20 runs of at most 1.6 s cannot finish the 2,000 pages however fast the
    // machine, and requests are on their way whenever a batch is committed. The last run
    // goes at full speed.
    PageDelayMs = run < 20 ? 60 : 0;
    last = RunCli(stateful + QStringList{"--resume", StartUrl()}, options);
    ASSERT_TRUE(last.Finished);
    if (killed) ++kills;
    else ASSERT_EQ(last.ExitCode, 0) << last.Err.toStdString();

    // Nothing committed is fetched again (but the starting page, asked at every resume since
    // its redirects name the site's origin); what is fetched again is at most one batch.
    std::size_t again = 0;
    for (const std::string& path : PathsSince(firstRequest)) {
      if (path == "/p0.html") continue;
      EXPECT_FALSE(committed.contains(path)) << path << " was committed and fetched again";
      if (!fetchedBefore.insert(path).second) ++again;
    }
    EXPECT_LE(again, TCrawlStore::BatchPages);
    if (!killed) break;
    TStoreOpenResult store = TCrawlStore::Open(StatePath().toStdString());
    ASSERT_TRUE(store.Store) << store.Message;
    for (int page = 0; page < SitePages; ++page) {
      const std::string path = "/p" + std::to_string(page) + ".html";
      if (store.Store->RecallPage(Server.Url(path))) committed.insert(path);
    }
  }
  EXPECT_EQ(kills, 20) << "the crawl ended before the series did";
  std::vector<std::string> listed = Lines(last.Out);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "a URL listed twice";
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(), std::back_inserter(missing));
  std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " not in the uninterrupted crawl, the first " << extra.front();
}

TEST_F(CliState, InterruptSaysHowToResumeAndAFreshRunSaysAnUnfinishedOneWasFound) {
  TProgramOptions options;
  bool sent = false;
  options.WhileRunning = [&](QProcess& process) {
    if (sent || Server.Requests().size() < 200) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    sent = true;
  };
  const QStringList args{"--delay", "5", "--format", "txt", "--depth", "6", "--state", StatePath()};
  const TProgramRun interrupted = RunCli(args + QStringList{StartUrl()}, options);
  ASSERT_TRUE(sent);
  EXPECT_EQ(interrupted.ExitCode, 130);
  EXPECT_TRUE(interrupted.Err.contains("Run the same command with --resume to continue this crawl."))
      << interrupted.Err.toStdString();
  EXPECT_FALSE(interrupted.Err.contains("Indexing pages has been finished!"));
  // Without a state file there is nothing to resume, and nothing says so.
  sent = false;
  Server.ClearRequests();
  const TProgramRun stateless = RunCli({"--delay", "5", "--no-state", StartUrl()}, options);
  ASSERT_TRUE(sent);
  EXPECT_EQ(stateless.ExitCode, 130);
  EXPECT_TRUE(stateless.Err.contains("Crawl interrupted: ")) << stateless.Err.toStdString();
  EXPECT_FALSE(stateless.Err.contains("--resume")) << stateless.Err.toStdString();
  EXPECT_FALSE(stateless.Err.contains("Indexing pages has been finished!")) << stateless.Err.toStdString();

  // Options that change the crawl's set are refused, by name; the others may differ.
  const TProgramRun refused =
      RunCli({"--resume", "--depth", "2", "--max-pages", "7", "--threads", "3", "--state", StatePath(), StartUrl()});
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_TRUE(refused.Err.contains("these differ: --depth, --max-pages")) << refused.Err.toStdString();

  const TProgramRun fresh = RunCli({"--max-pages", "3", "--state", StatePath(), StartUrl()});
  EXPECT_EQ(fresh.ExitCode, 0) << fresh.Err.toStdString();
  EXPECT_TRUE(fresh.Err.contains("an unfinished crawl of this site was found (")) << fresh.Err.toStdString();
  EXPECT_TRUE(fresh.Err.contains("pages); --resume would continue it")) << fresh.Err.toStdString();
}

TEST_F(CliState, ResumeTakesTheStoredSettings) {
  TProgramOptions options;
  bool sent = false;
  options.WhileRunning = [&](QProcess& process) {
    if (sent || Server.Requests().size() < 5) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    sent = true;
  };
  const QStringList args{"--delay", "20", "--format", "txt", "--state", StatePath()};
  const TProgramRun interrupted = RunCli(args + QStringList{"--max-pages", "40", StartUrl()}, options);
  ASSERT_TRUE(sent);
  const TProgramRun resumed = RunCli(QStringList{"--format", "txt", "--resume", "--state", StatePath(), StartUrl()});
  EXPECT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
  EXPECT_EQ(Lines(resumed.Out).size(), 40u) << "the stored --max-pages 40 holds";
}

// Each state file that cannot be used: named by --state, the program stops with 5 before
// any request; at the default place it warns and crawls without it.
TEST_F(CliState, AStateFileThatCannotBeUsedIsRefusedBeforeAnyRequest) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Says;
    bool ReadOnly = false;  // the program runs as a user who may read the file but not write it
  };
  std::unique_ptr<TCrawlStore> holder;
  const std::vector<TCase> cases{
      {"not SQLite", [](const std::string& p) { std::ofstream(p) << "just text\n"; }, "not a SQLite database"},
      {"newer schema",
       [](const std::string& p) {
         std::unique_ptr<TCrawlStore> store = TCrawlStore::Open(p).Store;
         ASSERT_TRUE(store);
         store.reset();
         // The store's own file with its version raised in the header.
         std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(60);  // the header's user version, big-endian
         const char version[4] = {0, 0, 0, 99};
         file.write(version, 4);
       },
       "newer version"},
      {"held by another crawl",
       [&holder](const std::string& p) {
         holder = TCrawlStore::Open(p).Store;
         ASSERT_TRUE(holder);
       },
       "another crawl is using it (process "},
      {"read-only",
       [](const std::string& p) {
         ASSERT_TRUE(TCrawlStore::Open(p).Store);
         std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
       },
       "cannot be written", true},
  };
  // The superuser writes any file: a read-only case runs the program as nobody, who reaches
  // the folders of the test.
  const auto asReader = [] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(99);
  };
  const auto openFolders = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                           std::filesystem::perms::others_exec;
  std::filesystem::permissions(Dir.path().toStdString(), openFolders);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const QString named = Dir.filePath(QString("named-") + test.Name + ".sqlite");
    test.Make(named.toStdString());
    Server.ClearRequests();
    TProgramOptions namedOptions;
    if (test.ReadOnly) namedOptions.ChildSetup = asReader;
    const TProgramRun run = RunCli({"--format", "txt", "--state", named, StartUrl()}, namedOptions);
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_TRUE(run.Err.contains("the state file could not be used: " + named.toUtf8())) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(test.Says)) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_TRUE(Server.Requests().empty());
    holder.reset();

    QTemporaryDir stateHome;
    std::filesystem::permissions(stateHome.path().toStdString(), openFolders);
    TProgramOptions options;
    if (test.ReadOnly) options.ChildSetup = asReader;
    options.Environment.insert("XDG_STATE_HOME", stateHome.path());
    ::setenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit().constData(), 1);
    const std::string defaultPath = DefaultStatePath(StartUrl().toStdString());
    std::filesystem::create_directories(std::filesystem::path(defaultPath).parent_path());
    test.Make(defaultPath);
    if (test.ReadOnly)
      for (auto folder = std::filesystem::path(defaultPath).parent_path(); folder != stateHome.path().toStdString();
           folder = folder.parent_path())
        std::filesystem::permissions(folder, openFolders);
    const TProgramRun warned = RunCli({"--format", "txt", "--max-pages", "5", StartUrl()}, options);
    EXPECT_EQ(warned.ExitCode, 0) << warned.Err.toStdString();
    EXPECT_TRUE(warned.Err.contains("warning: the state file could not be used: ")) << warned.Err.toStdString();
    EXPECT_TRUE(warned.Err.contains("crawling without it")) << warned.Err.toStdString();
    EXPECT_EQ(Lines(warned.Out).size(), 5u);
    holder.reset();
  }
}

// The file size limit stands in for a full disk: the state file is switched off with a
// warning, the crawl and its site map go on, and the file stays usable.
TEST_F(CliState, AFullDiskCostsTheStateFileButNotTheSiteMap) {
  TProgramOptions options;
  options.ChildSetup = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{160 * 1024, 160 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const TProgramRun run = RunCli({"--format", "txt", "--state", StatePath(), StartUrl()}, options);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("warning: the state file could not be used any more: ")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("the crawl goes on without it"));
  EXPECT_EQ(Lines(run.Out).size(), static_cast<std::size_t>(SitePages));
  TStoreOpenResult reopened = TCrawlStore::Open(StatePath().toStdString());
  EXPECT_TRUE(reopened.Store) << reopened.Message;
}

}  // namespace
