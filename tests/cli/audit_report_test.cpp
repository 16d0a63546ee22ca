// The audit report and the broken links of a whole crawl through the command line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

// The rows of a CSV file (RFC 4180), each a list of fields.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(row.empty() && field.empty()) << "the file does not end with a line end";
  return rows;
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// A gzip file as zlib reads it.
std::string ReadGzipFile(const QString& path) {
  gzFile file = gzopen(path.toLocal8Bit().constData(), "rb");
  if (file == nullptr) return {};
  std::string text;
  char buffer[4096];
  int read = 0;
  while ((read = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(read));
  gzclose(file);
  return text;
}

const std::vector<std::string> ReportHeader = {"url", "final_url", "status", "listed", "reason", "depth", "title",
                                               "lastmod", "content_type", "bytes", "response_ms", "inlinks",
                                               "first_referrer"};

// A site with five broken links: from the home page to a 404, a 500, a host that refuses
// connections and a redirect to a 404, and from /a (which links the 404 twice) to the 404.
// A page robots.txt disallows is no broken link; /skipme is kept out by the filter, /deep by
// the depth limit and a link of 4,100 bytes by its length; the home page also links a file
// that is no text, a noindex page, a page with another canonical URL and a refresh to /a.
class CliAuditSite : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(Dir.isValid());
    Refused = "http://127.0.0.1:" + std::to_string(FreeLocalPort()) + "/x";
    Home = "<title>Home, \"quoted\"</title><a href=\"/a\">Page A</a><a href=\"/missing\">Gone page</a>"
           "<a href=\"/error\">Server error</a><a href=\"" + Refused + "\">Refused</a>"
           "<a href=\"/private\">Private</a><a href=\"/moved\">Moved</a><a href=\"/skipme\">Skipped</a>"
           "<a href=\"" + LongPath + "\">Long</a><a href=\"/data\">Data</a><a href=\"/hidden\">Hidden</a>"
           "<a href=\"/copy\">Copy</a><a href=\"/refresh\">Refresh</a>";
    PageA = "<title>A</title><a href=\"/missing\">first</a> <a href=\"/missing\">second</a><a href=\"/deep\">Deeper</a>";
    ErrorPage = "<title>Error</title>";
    Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /private\n"));
    Server.Route("/", TestResponse::Html(QByteArray::fromStdString(Home)));
    Server.Route("/a", TestResponse::Html(QByteArray::fromStdString(PageA)));
    Server.Route("/error", TestResponse::Html(QByteArray::fromStdString(ErrorPage), 500));
    Server.Route("/moved", TestResponse::Redirect(301, "/missing2"));
    Server.Route("/private", TestResponse::Html("<title>P</title>"));
    Server.Route("/skipme", TestResponse::Html("<title>S</title>"));
    Server.Route("/deep", TestResponse::Html("<title>D</title>"));
    Server.Route("/data", TestResponse::WithType(200, "application/octet-stream", "bytes"));
    Server.Route("/hidden", TestResponse::Html("<title>H</title><meta name=\"robots\" content=\"noindex\">"));
    Server.Route("/copy", TestResponse::Html("<title>C</title><link rel=\"canonical\" href=\"/a\">"));
    Server.Route("/refresh", TestResponse::Html("<title>R</title><meta http-equiv=\"refresh\" content=\"0; url=/a\">"));
  }
  std::string U(const std::string& path) const { return Server.Url(path); }

  TProgramRun Crawl(const QStringList& extra, const TProgramOptions& options = {}) {
    QStringList args = {"--depth", "1", "--must-not-contain", "skipme", "-q", "-o", Dir.filePath("map.xml")};
    args << extra << QString::fromStdString(U("/"));
    return RunCli(args, options);
  }

  // Every row as it should be, but for response_ms (a time), in the order of the header.
  std::set<std::vector<std::string>> ExpectedReport() const {
    const std::string html = "text/html";
    const auto size = [](const std::string& body) { return std::to_string(body.size()); };
    return {
        {U("/"), "", "200", "yes", "", "0", "Home, \"quoted\"", "", html, size(Home), "0", ""},
        // Linked by the home page and by the refresh (a refresh's target is one of its page's links).
        {U("/a"), "", "200", "yes", "", "1", "A", "", html, size(PageA), "2", U("/")},
        {U("/missing"), "", "404", "no", "status", "1", "", "", html, "", "2", U("/")},
        {U("/error"), "", "500", "no", "status", "1", "Error", "", html, size(ErrorPage), "1", U("/")},
        {Refused, "", "", "no", "failed: connection refused", "1", "", "", "", "", "1", U("/")},
        {U("/private"), "", "", "no", "robots.txt", "1", "", "", "", "", "1", U("/")},
        {U("/moved"), U("/missing2"), "404", "no", "status", "1", "", "", html, "", "1", U("/")},
        {U("/skipme"), "", "", "no", "filter", "1", "", "", "", "", "1", U("/")},
        {U("/deep"), "", "", "no", "depth", "2", "", "", "", "", "1", U("/a")},
        {U(LongPath), "", "", "no", "too long", "1", "", "", "", "", "1", U("/")},
        {U("/data"), "", "200", "no", "not text", "1", "", "", "application/octet-stream", "", "1", U("/")},
        {U("/hidden"), "", "200", "no", "noindex", "1", "H", "", html, size(Hidden), "1", U("/")},
        {U("/copy"), "", "200", "no", "canonical \u2192 " + U("/a"), "1", "C", "", html, size(Copy), "1", U("/")},
        {U("/refresh"), "", "200", "no", "redirect \u2192 " + U("/a"), "1", "R", "", html, size(Refresh), "1", U("/")},
    };
  }
  std::vector<std::vector<std::string>> ExpectedBrokenLinks() const {
    return {
        {"from", "to", "status", "link_text"},
        {U("/"), U("/missing"), "404", "Gone page"},
        {U("/"), U("/error"), "500", "Server error"},
        {U("/"), Refused, "failed: connection refused", "Refused"},
        {U("/"), U("/moved"), "404", "Moved"},
        {U("/a"), U("/missing"), "404", "first"},
    };
  }

  void ExpectReport(const std::string& text) const {
    const std::vector<std::vector<std::string>> rows = ParseCsv(text);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], ReportHeader);
    std::set<std::vector<std::string>> found;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      std::vector<std::string> row = rows[i];
      ASSERT_EQ(row.size(), ReportHeader.size()) << text;
      const std::string ms = row[10];
      row.erase(row.begin() + 10);
      // A time for every request that got an answer or a refusal, none for a URL never asked.
      const bool requested = !row[2].empty();
      EXPECT_EQ(!ms.empty(), requested) << rows[i][0];
      EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << ms;
      found.insert(row);
    }
    EXPECT_EQ(rows.size() - 1, found.size()) << "a URL given twice";
    EXPECT_EQ(found, ExpectedReport()) << text;
  }

  TestHttpServer Server;
  QTemporaryDir Dir;
  std::string Refused, Home, PageA, ErrorPage;
  const std::string LongPath = "/" + std::string(4100, 'l');
  const std::string Hidden = "<title>H</title><meta name=\"robots\" content=\"noindex\">";
  const std::string Copy = "<title>C</title><link rel=\"canonical\" href=\"/a\">";
  const std::string Refresh = "<title>R</title><meta http-equiv=\"refresh\" content=\"0; url=/a\">";
};

TEST_F(CliAuditSite, EveryUrlAndBrokenLinkAppearsAsItShould) {
  const TProgramRun run = Crawl({"--report", Dir.filePath("report.csv"), "--broken-links", Dir.filePath("broken.csv")});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  ExpectReport(ReadFile(Dir.filePath("report.csv")));
  EXPECT_EQ(ParseCsv(ReadFile(Dir.filePath("broken.csv"))), ExpectedBrokenLinks());
}

// Without a crawl store the rows are the same, from a temporary store that is gone after;
// ".gz" files are gzip that zlib reads.
TEST_F(CliAuditSite, WithoutAStoreAndCompressed) {
  const QString tmp = Dir.filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(tmp));
  TProgramOptions options;
  options.Environment.insert("TMPDIR", tmp);
  const TProgramRun run = Crawl({"--no-state", "--report", Dir.filePath("report.csv.gz"), "--broken-links",
                                 Dir.filePath("broken.csv.gz")},
                                options);
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  ExpectReport(ReadGzipFile(Dir.filePath("report.csv.gz")));
  EXPECT_EQ(ParseCsv(ReadGzipFile(Dir.filePath("broken.csv.gz"))), ExpectedBrokenLinks());
  EXPECT_TRUE(QDir(tmp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << "the temporary store stayed";
}

// A report that cannot be written is an output failure, told, and the site map is still written.
TEST_F(CliAuditSite, AReportThatCannotBeWrittenFails) {
  const QString blocked = Dir.filePath("not-a-folder");
  QFile file(blocked);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const TProgramRun run = Crawl({"--report", blocked + "/report.csv"});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.indexOf("report.csv"), -1) << run.Err.toStdString();
}

}  // namespace
