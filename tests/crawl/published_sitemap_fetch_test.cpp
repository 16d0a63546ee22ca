// Reading a site's published site map over HTTP, against the local test server: an index
// with its parts, robots.txt, and the files that cannot be read, each told once.

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <string>
#include <vector>

#include "crawl/CurlHttpCli.h"
#include "crawl/PublishedSitemapFetch.h"
#include "output/Gzip.h"
#include "support/TestHttpServer.h"

namespace {

// Runs the site map reader over HTTP against a local server and checks the URLs it collects, its
// counts of files and the problems it tells. A test first routes its documents, built by Urlset,
// Index and Xml, because Read starts the reader at once and returns the result only when it has
// finished or the wait has run out. Messages are checked by counting those that contain a text, so
// one told twice fails just as a missing one does.
QByteArray Urlset(const std::vector<std::string>& urls) {
  std::string xml = "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
  // URLs go in without XML escaping, so a test that needs an ampersand in one must pass it already
  // escaped.
  for (const std::string& url : urls) xml += "<url><loc>" + url + "</loc></url>";
  return QByteArray::fromStdString(xml + "</urlset>");
}

QByteArray Index(const std::vector<std::string>& parts) {
  std::string xml = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
  for (const std::string& part : parts) xml += "<sitemap><loc>" + part + "</loc></sitemap>";
  return QByteArray::fromStdString(xml + "</sitemapindex>");
}

TestResponse Xml(QByteArray body) { return TestResponse::WithType(200, "application/xml", std::move(body)); }

class PublishedSitemapFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(Closed.Start());
    // The address is taken while the server listens and the server is then stopped, which leaves a
    // port that refuses connections.
    ClosedUrl = Closed.Url("/gone.xml");
    Closed.Stop();
  }

  TPublishedSitemap Read(const std::string& source, int timeoutMs = 10000) {
    TPublishedSitemapSettings settings;
    settings.Http.Agent = "VarnholtTest/1.0";
    settings.TimeoutMs = timeoutMs;
    // The robots source carries no address of its own, so the reader learns from this root which
    // site's robots.txt to ask for.
    settings.OriginRoot = Server.Url("/");
    TPublishedSitemapReader reader(CurlHttpClientFactory(), settings);
    bool done = false;
    reader.Start(source, [&done] { done = true; });
    // The wait is longer than the reader's own time limit, so a slow answer ends as a problem told
    // by the reader. ASSERT cannot be used in a function that returns a value, so after a failed
    // wait the result is still returned.
    EXPECT_TRUE(WaitFor([&done] { return done; }, 30000));
    return reader.Result();
  }

  static int Told(const TPublishedSitemap& read, const std::string& part) {
    return static_cast<int>(std::count_if(read.Problems.begin(), read.Problems.end(),
                                          [&](const std::string& p) { return p.find(part) != std::string::npos; }));
  }

  std::string U(const std::string& path) const { return Server.Url(path); }

  TestHttpServer Server, Closed;
  std::string ClosedUrl;
};

TEST_F(PublishedSitemapFetch, FollowsAnIndexToItsPartsAndTellsWhatCouldNotBeRead) {
  Server.Route("/index.xml", Xml(Index({U("/a.xml"), U("/b.xml.gz"), U("/index.xml"), U("/missing.xml"), ClosedUrl,
                                        U("/inner.xml"), "https://elsewhere.example/c.xml", "ftp://x/y.xml",
                                        U("/index.xml"), U("/a.xml"), U("/a.xml")})));
  // "/./2" is another spelling of "/2", so this file adds two URLs and not three.
  Server.Route("/a.xml", Xml(Urlset({U("/1"), U("/2"), U("/./2")})));
  Server.Route("/b.xml.gz", TestResponse::WithType(200, "application/gzip",
                                                   QByteArray::fromStdString(*GzipBytes(Urlset({U("/3")}).toStdString()))));
  // An index within the index that names the outer one again: a cycle, read once.
  Server.Route("/inner.xml", Xml(Index({U("/index.xml"), U("/a.xml"), U("/dtd.xml")})));
  Server.Route("/dtd.xml", Xml("<!DOCTYPE urlset [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><urlset/>"));

  const TPublishedSitemap read = Read(U("/index.xml"));
  EXPECT_EQ(read.Urls, (std::vector<std::string>{U("/1"), U("/2"), U("/3")}));
  // The two indexes that were followed, index.xml and inner.xml, count neither as read nor as
  // unread.
  EXPECT_EQ(read.FilesRead, 2u);    // a.xml and b.xml.gz
  EXPECT_EQ(read.FilesUnread, 3u);  // missing, refused, the DTD
  EXPECT_EQ(Told(read, U("/index.xml") + ": the index names itself; not read again"), 1);
  EXPECT_EQ(Told(read, U("/index.xml") + ": names " + U("/a.xml") + ", already read"), 0);
  // a.xml is named three times: the first is read and the other two are summed up in one message,
  // so the wording for a single repeat must not appear. The index's own name has its separate
  // message.
  EXPECT_EQ(Told(read, U("/index.xml") + ": 2 site maps named are already read"), 1);
  // Of the three names in inner.xml, index.xml and a.xml are known already; index.xml is the outer
  // index, which makes it a cycle. Only dtd.xml is new.
  EXPECT_EQ(Told(read, U("/inner.xml") + ": 2 site maps named are already read (a cycle)"), 1);
  EXPECT_EQ(Told(read, U("/missing.xml") + ": answered 404"), 1);
  EXPECT_EQ(Told(read, ClosedUrl + ": cannot be fetched: connection refused"), 1);
  EXPECT_EQ(Told(read, U("/dtd.xml") + ": it holds a document type declaration (DTD)"), 1);
  EXPECT_EQ(Told(read, "1 site map is on another site; not read"), 1);
  EXPECT_EQ(Told(read, "1 entry is no http or https URL; not read"), 1);
  // Each file was asked for once, whatever names it again.
  EXPECT_EQ(Server.CountRequests("/index.xml"), 1);
  EXPECT_EQ(Server.CountRequests("/a.xml"), 1);
  EXPECT_EQ(Server.Requests().front().Header("user-agent"), "VarnholtTest/1.0");
}

TEST_F(PublishedSitemapFetch, FollowsIndexesWithinIndexesThreeDeep) {
  for (int depth = 0; depth < 4; ++depth)
    Server.Route("/d" + std::to_string(depth) + ".xml",
                 Xml(Index({U("/d" + std::to_string(depth + 1) + ".xml"), U("/p" + std::to_string(depth) + ".xml")})));
  for (int depth = 0; depth < 4; ++depth)
    Server.Route("/p" + std::to_string(depth) + ".xml", Xml(Urlset({U("/" + std::to_string(depth))})));
  const TPublishedSitemap read = Read(U("/d0.xml"));
  // Each index names the next one before its own pages, yet /0 comes first: the files are taken
  // level by level, not by going down the first branch. d0, d1 and d2 are the three levels
  // allowed, so p3, named only in d3, adds nothing.
  EXPECT_EQ(read.Urls, (std::vector<std::string>{U("/0"), U("/1"), U("/2")}));
  EXPECT_EQ(Told(read, U("/d3.xml") + ": an index nested deeper than 3 indexes"), 1);
  EXPECT_EQ(Server.CountRequests("/d4.xml"), 0);
}

TEST_F(PublishedSitemapFetch, TakesTheSiteMapsThatRobotsTxtNames) {
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain",
                                                     "User-agent: *\nDisallow:\nSitemap: /pages.txt\n"
                                                     "Sitemap: " + QByteArray::fromStdString(U("/a.xml")) + "\n"));
  Server.Route("/pages.txt", TestResponse::WithType(200, "text/plain",
                                                    QByteArray::fromStdString(U("/t1") + "\n" + U("/t2") + "\n")));
  Server.Route("/a.xml", Xml(Urlset({U("/1")})));
  const TPublishedSitemap read = Read(TPublishedSitemapReader::RobotsSource);
  // The order follows the Sitemap lines in robots.txt. The relative "/pages.txt" is resolved
  // against the site and, as the next check shows, is not told as a problem.
  EXPECT_EQ(read.Urls, (std::vector<std::string>{U("/t1"), U("/t2"), U("/1")}));
  EXPECT_TRUE(read.Problems.empty());
}

TEST_F(PublishedSitemapFetch, RobotsTxtWithoutSitemapsAndSlowAnswersEndTheReading) {
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /x\n"));
  TPublishedSitemap read = Read(TPublishedSitemapReader::RobotsSource);
  EXPECT_TRUE(read.Urls.empty());
  EXPECT_EQ(Told(read, "robots.txt: names no site map"), 1);

  TestResponse slow = Xml(Urlset({U("/1")}));
  slow.DelayMs = 20000;
  Server.Route("/slow.xml", slow);
  // If the limit of 500 ms had no effect, the answer would come after 20 seconds, still within the
  // wait in Read, and /1 would fail the next check.
  read = Read(U("/slow.xml"), 500);
  EXPECT_TRUE(read.Urls.empty());
  EXPECT_EQ(read.FilesUnread, 1u);
  EXPECT_EQ(Told(read, "no answer within"), 1);
}

}  // namespace
