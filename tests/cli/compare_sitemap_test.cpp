// The site's own site map held against a whole crawl through the command line: an index
// named by robots.txt with a gzip part, both differences found and written beside the site
// map; a site map that cannot be read is a warning and changes nothing of the crawl's output.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "ProgramRun.h"
#include "output/Gzip.h"
#include "support/TestHttpServer.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing output file fails the
// comparison with its expected text instead of stopping the test.
std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

TestResponse Xml(const std::string& body) {
  return TestResponse::WithType(200, "application/xml", QByteArray::fromStdString(body));
}

// GoogleTest builds a new fixture for each test, so server routes and output files never carry
// over between tests; they do carry over between the runs inside one test.
class CliCompareSitemap : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(Dir.isValid());
    // The crawl lists /, /a, /b and /c; /gone answers 404; /orphan is linked from nowhere.
    Server.Route("/", TestResponse::Html("<title>Home</title><a href=\"/a\">a</a><a href=\"/b\">b</a>"
                                         "<a href=\"/c\">c</a><a href=\"/gone\">gone</a>"));
    // /orphan gets a working page like the others, so the lack of a link to it is the only thing
    // that can keep it out of the crawl.
    for (const char* page : {"/a", "/b", "/c", "/orphan"})
      Server.Route(page, TestResponse::Html(QByteArray("<title>Page ") + page + "</title>"));
  }
  QString U(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }
  std::string S(const std::string& path) const { return Server.Url(path); }
  QString Out(const char* name) const { return Dir.filePath(name); }

  // The compared argument is passed through as it stands: the word "robots", a URL or a local
  // path. The CSV names checked later are built from this output name, map.xml giving
  // map-not-crawled.csv.
  TProgramRun Crawl(const QString& compared) {
    return RunCli({"--no-state", "--threads", "2", "--compare-sitemap", compared, "-o", Out("map.xml"), U("/")});
  }

  TestHttpServer Server;
  QTemporaryDir Dir;
};

TEST_F(CliCompareSitemap, FindsPagesMissingOnEitherSideThroughAnIndexAndAGzipPart) {
  // The address is relative here, unlike the absolute ones in the index, so it has to be resolved
  // against the server before anything can be compared.
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nSitemap: /sitemap-index.xml\n"));
  Server.Route("/sitemap-index.xml",
               Xml("<sitemapindex><sitemap><loc>" + S("/part-1.xml") + "</loc></sitemap><sitemap><loc>" +
                   S("/part-2.xml.gz") + "</loc></sitemap></sitemapindex>"));
  // / and /a match the crawl; /gone and /orphan are the two entries it cannot list.
  Server.Route("/part-1.xml", Xml("<urlset><url><loc>" + S("/") + "</loc></url><url><loc>" + S("/a") +
                                  "</loc></url><url><loc>" + S("/gone") + "</loc></url><url><loc>" + S("/orphan") +
                                  "</loc></url></urlset>"));
  // /b completes the matches. /c is in neither part, which makes it the one listed page missing;
  // the foreign URL is told separately and not counted among the two.
  const std::string part2 = "<urlset><url><loc>" + S("/b") + "</loc></url><url><loc>https://other.example/x</loc></url></urlset>";
  Server.Route("/part-2.xml.gz",
               TestResponse::WithType(200, "application/gzip", QByteArray::fromStdString(*GzipBytes(part2))));

  const TProgramRun run = Crawl("robots");
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("; 2 in the published site map not found by the crawl, 1 listed pages missing from it\n"))
      << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("1 URL of the published site map is on another host")) << run.Err.toStdString();
  // The whole file is compared, so header, row order and CRLF count too. /gone was linked and
  // requested but answered 404, hence "not listed"; nothing led to /orphan, hence "not reached".
  EXPECT_EQ(ReadAll(Out("map-not-crawled.csv")),
            "url,crawl\r\n" + S("/gone") + ",not listed\r\n" + S("/orphan") + ",not reached\r\n");
  EXPECT_EQ(ReadAll(Out("map-not-in-sitemap.csv")), "url,title\r\n" + S("/c") + ",Page /c\r\n");
  EXPECT_NE(ReadAll(Out("map.xml")).find("<loc>" + S("/c") + "</loc>"), std::string::npos);
}

TEST_F(CliCompareSitemap, ABadPublishedSiteMapIsAWarningAndTheCrawlsFileIsStillWritten) {
  // 60u << 20 is 62,914,560 spaces, which gzip packs into a small download; only the inflated size
  // is excessive.
  const std::string bomb = *GzipBytes("<urlset>" + std::string(60u << 20, ' ') + "</urlset>");
  Server.Route("/bomb.xml.gz", TestResponse::WithType(200, "application/gzip", QByteArray::fromStdString(bomb)));
  Server.Route("/page.html", TestResponse::Html("<html><body>not a site map</body></html>"));
  Server.Route("/self.xml", Xml("<sitemapindex><sitemap><loc>" + S("/self.xml") + "</loc></sitemap></sitemapindex>"));
  const QString dtd = Out("dtd.xml");
  QFile file(dtd);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY a \"aaaa\">]><urlset><url><loc>&a;</loc></url></urlset>");
  // Closing flushes the buffered text to disk before the program, a separate process, opens the
  // file.
  file.close();
  const QString refused = QString("http://127.0.0.1:%1/sitemap.xml").arg(FreeLocalPort());

  const std::pair<QString, const char*> cases[] = {
      {U("/bomb.xml.gz"), "inflating stopped there"},
      {U("/page.html"), "not a site map: its root element is <html>"},
      {U("/missing.xml"), "answered 404"},
      {refused, "connection refused"},
      {dtd, "document type declaration (DTD)"},
      {U("/self.xml"), "the index names itself; not read again"},
  };
  for (const auto& [compared, told] : cases) {
    SCOPED_TRACE(compared.toStdString());
    // Without this, the map left by the previous case could satisfy the check for /c below.
    QFile::remove(Out("map.xml"));
    const TProgramRun run = Crawl(compared);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Err.contains(told)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("could be read")) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("not found by the crawl")) << run.Err.toStdString();
    EXPECT_NE(ReadAll(Out("map.xml")).find("<loc>" + S("/c") + "</loc>"), std::string::npos);
    // The folder is shared by all cases, so a difference file left by an earlier one would show
    // here as well.
    EXPECT_FALSE(QFile::exists(Out("map-not-crawled.csv")));
  }
}

}  // namespace
