// A site crawled twice with one crawl store: the second crawl asks with the stored ETag and
// Last-Modified, the server's 304 keeps the page, and what changed in between is counted,
// dated and written as CSV.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

constexpr const char* OldDate = "Sun, 06 Nov 1994 08:49:37 GMT";

QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pages that answer 304 when asked with their current ETag. Every page sends its ETag
// (the page's text's hash) and Last-Modified (OldDate) unless it is told to send none.
class ChangingSite {
 public:
  explicit ChangingSite(TestHttpServer& server) : Server(server) {}

  void Set(const std::string& path, std::string body, bool sendsDates = true) {
    Pages[path] = {std::move(body), sendsDates};
    Server.RouteHandler(QByteArray::fromStdString(path), [this, path](const TestRequest& request) {
      const auto found = Pages.find(path);
      if (found == Pages.end()) return TestResponse::Html("<title>Not found</title>", 404);
      const TPage& page = found->second;
      const QByteArray etag = "\"" + QByteArray::number(qHash(QByteArray::fromStdString(page.Body))) + "\"";
      if (page.SendsDates && request.Header("If-None-Match") == etag) {
        TestResponse notModified;
        notModified.Status = 304;
        return notModified.AddHeader("ETag", etag);
      }
      TestResponse response = TestResponse::Html(QByteArray::fromStdString(page.Body));
      if (page.SendsDates) response.AddHeader("ETag", etag).AddHeader("Last-Modified", OldDate);
      return response;
    });
  }
  void Remove(const std::string& path) { Pages.erase(path); }

 private:
  struct TPage {
    std::string Body;
    bool SendsDates;
  };
  TestHttpServer& Server;
  std::map<std::string, TPage> Pages;
};

class CliRecrawl : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(Dir.isValid());
  }
  QString Url(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }
  // One crawl with the test's store; the site map goes to map.xml.
  TProgramRun Crawl(const QStringList& more = {}) {
    return RunCli(QStringList{"--threads", "1", "--state", Dir.filePath("site.sqlite"), "-o", Dir.filePath("map.xml")} +
                  more + QStringList{Url("/")});
  }
  // The store, the site map and the extras of a crawl with --hreflang and --images.
  QStringList StateArgs() const {
    return {"--hreflang", "--images", "--threads", "1", "--state", Dir.filePath("site.sqlite"), "-o",
            Dir.filePath("map.xml")};
  }
  // The requests of path since the last ClearRequests.
  std::vector<TestRequest> RequestsOf(const char* path) const {
    std::vector<TestRequest> found;
    for (const TestRequest& request : Server.Requests())
      if (request.Path == path) found.push_back(request);
    return found;
  }

  TestHttpServer Server;
  QTemporaryDir Dir;
};

TEST_F(CliRecrawl, SecondCrawlAsksConditionallyCountsTheChangesAndDatesThem) {
  ChangingSite site(Server);
  site.Set("/", "<title>Home</title><a href=\"/a\">a</a> <a href=\"/b\">b</a> <a href=\"/c\">c</a> <a href=\"/d\">d</a>"
                " <a href=\"/f\">f</a>");
  site.Set("/a", "<title>A</title>first text", false);
  site.Set("/b", "<title>B</title>");
  site.Set("/c", "<title>C</title>");
  site.Set("/d", "<title>D</title><a href=\"/d2\">more</a>");
  site.Set("/d2", "<title>D2</title>");
  site.Set("/f", "<title>F</title>");

  TProgramRun first = Crawl();
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  EXPECT_TRUE(first.Err.contains("first crawl of this site: 7 new, 0 changed, 0 unchanged, 0 gone"))
      << first.Err.toStdString();
  for (const char* path : {"/", "/d"}) EXPECT_FALSE(RequestsOf(path).at(0).HasHeader("If-None-Match")) << path;

  // Between the crawls: a page changed, one removed, one turned noindex, one added, one
  // left out by robots.txt.
  site.Set("/", "<title>Home</title><a href=\"/a\">a</a> <a href=\"/b\">b</a> <a href=\"/c\">c</a> <a href=\"/d\">d</a>"
                " <a href=\"/f\">f</a> <a href=\"/e\">e</a>");
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /f\n"));
  site.Set("/a", "<title>A</title>second text", false);
  site.Remove("/b");
  site.Set("/c", "<title>C</title><meta name=\"robots\" content=\"noindex\">");
  site.Set("/e", "<title>E</title>", false);
  Server.ClearRequests();

  TProgramRun second = Crawl({"--changes", Dir.filePath("changes.csv")});
  ASSERT_EQ(second.ExitCode, 0) << second.Err.toStdString();
  EXPECT_TRUE(second.Err.contains("since the last crawl: 1 new, 2 changed, 2 unchanged, 3 gone (404: 1, noindex: 1, robots.txt: 1)"))
      << second.Err.toStdString();

  // The conditional fields as the server received them; the unchanged page's 304 kept its
  // links, so the page only it links to was reached again.
  const std::vector<TestRequest> d = RequestsOf("/d");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].Header("If-None-Match").startsWith("\""));
  EXPECT_EQ(d[0].Header("If-Modified-Since"), OldDate);
  ASSERT_EQ(RequestsOf("/d2").size(), 1u);
  EXPECT_FALSE(RequestsOf("/a").at(0).HasHeader("If-None-Match")) << "it sent no ETag";

  const QByteArray map = ReadFileBytes(Dir.filePath("map.xml"));
  EXPECT_TRUE(map.contains(Url("/d").toUtf8() + "</loc>\r\n  <lastmod>1994-11-06T08:49:37+00:00</lastmod>"))
      << "the unchanged page keeps the date its Last-Modified gave it\n" << map.toStdString();
  EXPECT_TRUE(map.contains(Url("/d2").toUtf8())) << map.toStdString();
  EXPECT_FALSE(map.contains(Url("/b").toUtf8() + "<")) << map.toStdString();
  EXPECT_FALSE(map.contains(Url("/e").toUtf8() + "</loc>\r\n  <lastmod>"))
      << "a new page without Last-Modified has no lastmod\n" << map.toStdString();

  const QByteArray csv = ReadFileBytes(Dir.filePath("changes.csv"));
  EXPECT_TRUE(csv.startsWith("url,change,reason,previous_lastmod,lastmod,status\r\n")) << csv.toStdString();
  for (const QByteArray& line : {Url("/e").toUtf8() + ",new,,,,200\r\n",
                                 Url("/d").toUtf8() + ",unchanged,,1994-11-06T08:49:37+00:00,1994-11-06T08:49:37+00:00,200\r\n",
                                 Url("/b").toUtf8() + ",gone,404,1994-11-06T08:49:37+00:00,,404\r\n",
                                 Url("/c").toUtf8() + ",gone,noindex,1994-11-06T08:49:37+00:00,,200\r\n",
                                 Url("/f").toUtf8() + ",gone,robots.txt,1994-11-06T08:49:37+00:00,,\r\n"})
    EXPECT_TRUE(csv.contains(line)) << line.toStdString() << "\n" << csv.toStdString();
  // The changed page that sends no date is dated by this crawl.
  EXPECT_TRUE(csv.contains(Url("/a").toUtf8() + ",changed,,,20")) << csv.toStdString();
}

// Pages in two languages naming each other, each showing an image, linked from the home page.
void SetLanguagePages(ChangingSite& site, int pairs) {
  std::string home = "<title>Home</title>";
  for (int n = 0; n < pairs; ++n) {
    const std::string en = "/en/" + std::to_string(n), de = "/de/" + std::to_string(n);
    const std::string versions = "<link rel=\"alternate\" hreflang=\"en\" href=\"" + en + "\">" +
                                 "<link rel=\"alternate\" hreflang=\"de\" href=\"" + de + "\">";
    for (const std::string& path : {en, de}) {
      site.Set(path, "<html><head><title>" + path + "</title>" + versions + "</head><body><img src=\"/img" + path +
                         ".png\"></body></html>");
      home += "<a href=\"" + path + "\">x</a>";
    }
  }
  site.Set("/", home);
}

// The site map's entries, in sorted order (a resumed crawl lists in another order).
std::vector<std::string> SortedEntries(const QByteArray& map) {
  std::vector<std::string> entries;
  const std::string xml = map.toStdString();
  for (std::size_t at = xml.find("<url>"); at != std::string::npos; at = xml.find("<url>", at + 1))
    entries.push_back(xml.substr(at, xml.find("</url>", at) - at));
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_F(CliRecrawl, NotModifiedPagesKeepTheirLanguageVersionsAndImages) {
  ChangingSite site(Server);
  SetLanguagePages(site, 3);
  const QStringList extras{"--hreflang", "--images"};
  TProgramRun first = Crawl(extras);
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  const QByteArray firstMap = ReadFileBytes(Dir.filePath("map.xml"));
  ASSERT_TRUE(firstMap.contains("hreflang=\"de\" href=\"" + Url("/de/2").toUtf8()) &&
              firstMap.contains("<image:loc>" + Url("/img/en/1.png").toUtf8()))
      << firstMap.toStdString();
  Server.ClearRequests();

  TProgramRun second = Crawl(extras);
  ASSERT_EQ(second.ExitCode, 0) << second.Err.toStdString();
  for (const char* path : {"/", "/en/0", "/de/2"})
    EXPECT_TRUE(RequestsOf(path).at(0).HasHeader("If-None-Match")) << path << " was asked again in full";
  EXPECT_EQ(ReadFileBytes(Dir.filePath("map.xml")), firstMap) << "all 304: the same site map";

  // A page last read without the images asked for now is read again in full.
  Crawl({"--hreflang"});
  Server.ClearRequests();
  TProgramRun third = Crawl(extras);
  ASSERT_EQ(third.ExitCode, 0) << third.Err.toStdString();
  EXPECT_FALSE(RequestsOf("/en/0").at(0).HasHeader("If-None-Match"));
  EXPECT_EQ(SortedEntries(ReadFileBytes(Dir.filePath("map.xml"))), SortedEntries(firstMap));
}

TEST_F(CliRecrawl, AResumedCrawlListsTheLanguageVersionsAndImagesOfThePagesListedBeforeTheStop) {
  ChangingSite site(Server);
  SetLanguagePages(site, 10);
  const QStringList extras{"--hreflang", "--images", "-o", Dir.filePath("whole.xml")};
  ASSERT_EQ(RunCli(QStringList{"--no-state"} + extras + QStringList{Url("/")}).ExitCode, 0);
  const std::vector<std::string> whole = SortedEntries(ReadFileBytes(Dir.filePath("whole.xml")));
  ASSERT_EQ(whole.size(), 21u);

  TProgramOptions options;
  bool sent = false;
  Server.ClearRequests();
  options.WhileRunning = [&](QProcess& process) {
    if (sent || Server.Requests().size() < 8) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    sent = true;
  };
  const TProgramRun stopped = RunCli(QStringList{"--delay", "50"} + StateArgs() + QStringList{Url("/")}, options);
  ASSERT_TRUE(sent);
  ASSERT_EQ(stopped.ExitCode, 130) << stopped.Err.toStdString();
  const TProgramRun resumed = RunCli(StateArgs() + QStringList{"--resume", Url("/")});
  ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
  EXPECT_EQ(SortedEntries(ReadFileBytes(Dir.filePath("map.xml"))), whole);
}

TEST_F(CliRecrawl, WithoutAStoreNothingIsAskedConditionallyAndNoChangesAreTold) {
  ChangingSite site(Server);
  site.Set("/", "<title>Home</title>");
  for (int run = 0; run < 2; ++run) {
    TProgramRun crawl = RunCli({"--no-state", "--threads", "1", "-o", Dir.filePath("map.xml"), Url("/")});
    ASSERT_EQ(crawl.ExitCode, 0) << crawl.Err.toStdString();
    EXPECT_FALSE(crawl.Err.contains("crawl")) << crawl.Err.toStdString();
  }
  for (const TestRequest& request : Server.Requests()) EXPECT_FALSE(request.HasHeader("If-None-Match"));
  EXPECT_TRUE(ReadFileBytes(Dir.filePath("map.xml")).contains("<lastmod>1994-11-06T08:49:37+00:00</lastmod>"));
}

}  // namespace

// A page answered 304 keeps in the report the type and size its full answer had.
TEST_F(CliRecrawl, AReportAfterA304KeepsTheTypeAndSizeOfTheFullAnswer) {
  ChangingSite site(Server);
  const std::string home = "<title>Home</title><a href=\"/b\">b</a>";
  site.Set("/", home);
  site.Set("/b", "<title>B</title>");
  const auto reportLines = [&] {
    const TProgramRun run = Crawl({"--report", Dir.filePath("report.csv")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QList<QByteArray> lines = ReadFileBytes(Dir.filePath("report.csv")).split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const QList<QByteArray> first = reportLines();
  ASSERT_EQ(first.size(), 4) << "the header, two rows and the last line end";
  // Sorted: the empty end, the home page's row, /b's row, the header.
  EXPECT_TRUE(first[1].contains(",text/html," + QByteArray::number(static_cast<int>(home.size())) + ","))
      << first[1].toStdString();
  Server.ClearRequests();
  const QList<QByteArray> second = reportLines();
  ASSERT_EQ(RequestsOf("/b").size(), 1u);
  EXPECT_TRUE(RequestsOf("/b")[0].HasHeader("If-None-Match"));
  // All but response_ms (the 11th field) as the first crawl wrote them.
  const auto withoutTime = [](const QByteArray& line) {
    QList<QByteArray> fields = line.split(',');
    if (fields.size() > 10) fields.removeAt(10);
    return fields;
  };
  ASSERT_EQ(second.size(), first.size());
  for (qsizetype i = 0; i < first.size(); ++i) EXPECT_EQ(withoutTime(second[i]), withoutTime(first[i])) << i;
}
