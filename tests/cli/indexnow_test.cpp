// The program after its site map is written: the IndexNow submission of what changed and
// the robots.txt Sitemap line. One local server plays the site (pages, key file,
// robots.txt) and the IndexNow endpoint, and records every submission it receives.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

// SetUp serves the key file under this name, and ExpectKeyNowhere searches outputs and files for
// the exact text, so it has to be a string that cannot turn up there by chance.
constexpr const char* Key = "k3y-0123456789";

class CliIndexNow : public ::testing::Test {
 protected:
  // The home page links to /a and /b, so a full crawl lists three URLs, the count the tests
  // expect. The key file ends with a line feed, which the program has to accept. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(Dir.isValid());
    SetPage("/", "<title>Home</title><a href=\"/a\">a</a> <a href=\"/b\">b</a>");
    SetPage("/a", "<title>A</title>first text");
    SetPage("/b", "<title>B</title>");
    Server.Route("/" + std::string(Key) + ".txt", TestResponse::WithType(200, "text/plain", QByteArray(Key) + "\n"));
    Answer(200);
  }

  // Pages answered from a table the test may change between crawls.
  void SetPage(const std::string& path, std::string body) {
    Pages[path] = std::move(body);
    // The path is captured by copy because the handler runs long after the caller's string is
    // gone. The body is looked up at each request, so erasing a path from Pages turns it into a
    // 404 without touching the route.
    Server.RouteHandler(QByteArray::fromStdString(path), [this, path](const TestRequest&) {
      const auto found = Pages.find(path);
      return found == Pages.end() ? TestResponse::Html("<title>Gone</title>", 404)
                                  : TestResponse::Html(QByteArray::fromStdString(found->second));
    });
  }
  // The endpoint answers every submission with status (and Retry-After when given).
  void Answer(int status, const QByteArray& retryAfter = {}) {
    Server.Route("/indexnow", Respond(status, retryAfter));
  }
  // Static, so that a handler without access to the fixture can call it too, as the one in the 429
  // test does.
  static TestResponse Respond(int status, const QByteArray& retryAfter) {
    TestResponse response = TestResponse::WithType(status, "text/plain");
    if (!retryAfter.isEmpty()) response.AddHeader("Retry-After", retryAfter);
    return response;
  }

  QString Url(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }
  QString StatePath() const { return Dir.filePath("site.sqlite"); }
  // All calls in one test share the same state file, so a second call is a later crawl of the same
  // site. A test that wants a first crawl again has to remove that file.
  TProgramRun Crawl(const QStringList& more = {}, const TProgramOptions& options = {}) {
    return RunCli(QStringList{"--threads", "1", "--state", StatePath(), "-o", Dir.filePath("map.xml")} + more +
                      QStringList{Url("/")},
                  options);
  }
  QStringList Endpoint() const { return {"--indexnow-endpoint", Url("/indexnow")}; }
  TProgramRun CrawlWithKey(const QStringList& more = {}) { return Crawl(QStringList{"--indexnow", Key} + Endpoint() + more); }

  // The urlList of each submission received since the last ClearRequests, as paths.
  std::vector<std::vector<std::string>> Submissions() const {
    std::vector<std::vector<std::string>> all;
    const std::string base = Server.BaseUrl();
    for (const TestRequest& request : Server.Requests()) {
      if (request.Path != "/indexnow") continue;
      std::vector<std::string> paths;
      for (const QJsonValue& url : QJsonDocument::fromJson(request.Body).object()["urlList"].toArray())
        paths.push_back(url.toString().toStdString().substr(base.size()));
      all.push_back(paths);
    }
    return all;
  }

  // Everything the program printed or left on disk holds no trace of the key.
  void ExpectKeyNowhere(const TProgramRun& run) const {
    EXPECT_FALSE(run.Err.contains(Key)) << run.Err.toStdString();
    EXPECT_FALSE(run.Out.contains(Key));
    // Files are searched as raw bytes, so the key would also be found inside the SQLite store.
    // Subfolders are not entered.
    for (const QString& name : QDir(Dir.path()).entryList(QDir::Files)) {
      QFile file(Dir.filePath(name));
      // A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_FALSE(file.readAll().contains(Key)) << name.toStdString();
    }
  }

  TestHttpServer Server;
  QTemporaryDir Dir;
  std::map<std::string, std::string> Pages;
};

using TPaths = std::vector<std::string>;

TEST_F(CliIndexNow, EachAnswerOfTheEndpointIsToldAndEndsWithItsStatus) {
  struct TCase {
    int Status;
    int Exit;
    const char* Says;
  };
  const TCase cases[] = {
      {200, 0, "Submitted to IndexNow: 3 URLs"},
      {202, 0, "Submitted to IndexNow: 3 URLs"},
      {400, 6, "malformed (400 Bad Request)"},
      {403, 6, "did not accept the key (403 Forbidden)"},
      {422, 6, "do not belong to the host 127.0.0.1, or the key does not match"},
      {500, 6, "answered 500"},
  };
  for (const TCase& c : cases) {
    // Without this the 202 case would find the three URLs already submitted by the 200 case and
    // send nothing.
    QFile::remove(StatePath());
    Answer(c.Status);
    // Submissions reads the whole request list, so the posts of the previous case have to go
    // first.
    Server.ClearRequests();
    const TProgramRun run = CrawlWithKey();
    EXPECT_EQ(run.ExitCode, c.Exit) << c.Status << ": " << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Says)) << c.Status << ": " << run.Err.toStdString();
    // Exactly one submission is expected for every status, so an error such as 500 is not tried
    // again within the run.
    EXPECT_EQ(Submissions(), (std::vector<TPaths>{{"/", "/a", "/b"}})) << c.Status;
    // The site map has to be there even when the submission fails with status 6.
    EXPECT_TRUE(QFile::exists(Dir.filePath("map.xml")));
    ExpectKeyNowhere(run);
  }
}

TEST_F(CliIndexNow, A429IsWaitedOutOnceThenGivenUp) {
  int posts = 0;
  // The first post gets 429 with Retry-After: 1, the second gets 200. The counter tells them
  // apart, since both carry the same URLs.
  Server.RouteHandler("/indexnow", [&posts](const TestRequest&) { return Respond(++posts == 1 ? 429 : 200, "1"); });
  TProgramRun run = CrawlWithKey();
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("trying again in 1 s")) << run.Err.toStdString();
  EXPECT_EQ(Submissions().size(), 2u);

  // The run above ended in a successful submission; with its store kept, there would be nothing
  // left to send.
  QFile::remove(StatePath());
  // Now every post gets 429. Two submissions are expected, the first and the one after the wait,
  // and then exit status 6.
  Answer(429, "1");
  Server.ClearRequests();
  run = CrawlWithKey();
  EXPECT_EQ(run.ExitCode, 6) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("too many requests (429), also after waiting once")) << run.Err.toStdString();
  EXPECT_EQ(Submissions().size(), 2u);
}

TEST_F(CliIndexNow, AKeyFileThatDiffersIsRefusedSayingWhereItMustBe) {
  // Takes the place of the key file from SetUp: the file is found and readable, but its content is
  // not the key.
  Server.Route("/" + std::string(Key) + ".txt", TestResponse::WithType(200, "text/plain", "another-key-1234"));
  const TProgramRun run = CrawlWithKey();
  EXPECT_EQ(run.ExitCode, 6) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("holds another key")) << run.Err.toStdString();
  // The message shows the place with the literal text <KEY>, which lets it be helpful and still
  // pass ExpectKeyNowhere.
  EXPECT_TRUE(run.Err.contains(("the key file must be at " + Server.Url("/<KEY>.txt")).c_str())) << run.Err.toStdString();
  // The key file is checked before anything is posted, so the endpoint sees no request.
  EXPECT_TRUE(Submissions().empty());
  ExpectKeyNowhere(run);
}

TEST_F(CliIndexNow, ABadKeyIsRefusedBeforeTheCrawlWithoutRepeatingIt) {
  // Differs from Key only in the underscore where Key has a hyphen, which is enough for it to be
  // refused.
  const char* bad = "k3y_0123456789";
  TProgramRun run = Crawl(QStringList{"--indexnow", bad} + Endpoint());
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_FALSE(run.Err.contains(bad)) << run.Err.toStdString();
  TProgramOptions fromEnvironment;
  // The same value by the other way in. Here the message has to name the variable, as the command
  // line holds nothing that could be blamed.
  fromEnvironment.Environment.insert("VARNHOLT_INDEXNOW_KEY", bad);
  run = Crawl(Endpoint(), fromEnvironment);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(run.Err.contains("VARNHOLT_INDEXNOW_KEY")) << run.Err.toStdString();
  EXPECT_FALSE(run.Err.contains(bad));
  // Counts requests for any path over both runs above, key file and robots.txt included.
  EXPECT_EQ(Server.Requests().size(), 0u);  // nothing was crawled
  EXPECT_EQ(Crawl({"--indexnow-key-location", Url("/k.txt")}).ExitCode, 2);  // no key to go with it
  // The key is good here, but the endpoint is plain HTTP on another host than the site; that is
  // refused as a bad option value.
  EXPECT_EQ(RunCli({"--indexnow", Key, "--indexnow-endpoint", "http://192.0.2.1/indexnow", Url("/")}).ExitCode, 2);
}

TEST_F(CliIndexNow, WithoutAStoreEveryListedUrlIsSubmittedWithANote) {
  // Calls RunCli directly because Crawl always passes --state.
  const TProgramRun run = RunCli({"--no-state", "--indexnow", Key, "--indexnow-endpoint", Url("/indexnow"), "-o",
                                  Dir.filePath("map.xml"), Url("/")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("without a crawl store every listed URL is submitted")) << run.Err.toStdString();
  EXPECT_EQ(Submissions(), (std::vector<TPaths>{{"/", "/a", "/b"}}));
}

// The key from the environment, a custom key location; then only what changed since the
// last successful submission: a failed one is made again, an unchanged site sends nothing.
TEST_F(CliIndexNow, LaterRunsSubmitOnlyWhatChangedSinceTheLastSuccessfulSubmission) {
  TProgramOptions withKey;
  withKey.Environment.insert("VARNHOLT_INDEXNOW_KEY", Key);
  // This copy has no line end, unlike the one in SetUp, so both forms of key file are covered.
  Server.Route("/keys/ours.txt", TestResponse::WithType(200, "text/plain", Key));
  const QStringList location = QStringList{"--indexnow-key-location", Url("/keys/ours.txt")} + Endpoint();
  TProgramRun run = Crawl(location, withKey);
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(Submissions(), (std::vector<TPaths>{{"/", "/a", "/b"}}));
  // The submission is the last request of a run, so back() is the post to the endpoint.
  EXPECT_EQ(QJsonDocument::fromJson(Server.Requests().back().Body).object()["keyLocation"].toString(),
            Url("/keys/ours.txt"));

  // The home page stays as it was and must be missing from the next submission. /a has a new text,
  // and /b answers 404 from here on.
  SetPage("/a", "<title>A</title>second text");
  Pages.erase("/b");
  Answer(500);
  Server.ClearRequests();
  run = Crawl(location, withKey);
  EXPECT_EQ(run.ExitCode, 6) << run.Err.toStdString();
  // A page that is gone is submitted as well as one that changed.
  EXPECT_EQ(Submissions(), (std::vector<TPaths>{{"/a", "/b"}}));

  Answer(200);
  Server.ClearRequests();
  // Nothing changed on the site since the previous crawl, yet /a and /b are due again because
  // their submission failed. Comparing with the last crawl instead of the last successful
  // submission would send nothing here.
  run = Crawl(location, withKey);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(Submissions(), (std::vector<TPaths>{{"/a", "/b"}}));

  Server.ClearRequests();
  run = Crawl(location, withKey);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("nothing changed since the last submission")) << run.Err.toStdString();
  // The 200 answer of the run before settled /a and /b, so the endpoint is not called at all.
  EXPECT_TRUE(Submissions().empty());
  ExpectKeyNowhere(run);
}

TEST_F(CliIndexNow, TellsWhetherRobotsTxtNamesTheSiteMap) {
  // The site map is expected at the root of the site under the name of the output file, map.xml.
  const std::string line = "Sitemap: " + Server.Url("/map.xml");
  // No key is given: the robots.txt note does not depend on IndexNow.
  TProgramRun run = Crawl();
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("Note: the site has no robots.txt")) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(("Add this line to robots.txt: " + line + "\n").c_str())) << run.Err.toStdString();

  // The file allows everything and names the site map in just the form the program suggested
  // above.
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow:\n" +
                                                                           QByteArray::fromStdString(line) + "\n"));
  run = Crawl();
  EXPECT_TRUE(run.Err.contains(("robots.txt names the site map: " + line).c_str())) << run.Err.toStdString();
  EXPECT_FALSE(run.Err.contains("Add this line"));

  // Published elsewhere: robots.txt must name that place.
  run = Crawl({"--sitemap-url", "https://cdn.example.com/maps/"});
  // The address given ends with a slash, so the file name is added to it: ".../maps/" becomes
  // ".../maps/map.xml". The line robots.txt already has names the server's own address and does
  // not count.
  EXPECT_TRUE(run.Err.contains("Add this line to robots.txt: Sitemap: https://cdn.example.com/maps/map.xml"))
      << run.Err.toStdString();
}

}  // namespace
