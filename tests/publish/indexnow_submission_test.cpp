// IndexNow against a local server playing both the site (its key file) and the endpoint:
// what is sent, in how many requests, and how each kind of bad answer ends. The submission
// waits for its answers, so it runs on a thread of its own while the server answers on the
// test's event loop.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <future>

#include "publish/IndexNowKey.h"
#include "publish/IndexNowSubmission.h"
#include "publish/RobotsSitemapLine.h"
#include "support/TestHttpServer.h"

namespace {

constexpr const char* Key = "abcdef12-3456";

class IndexNow : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    Server.Route("/" + std::string(Key) + ".txt", TestResponse::WithType(200, "text/plain", Key));
    Server.Route("/indexnow", TestResponse::WithType(200, "text/plain"));
  }

  TIndexNowRequest Request(std::vector<std::string> urls) const {
    TIndexNowRequest request;
    request.Key = Key;
    request.Endpoint = Server.Url("/indexnow");
    request.SiteOrigin = Server.Url("/");
    request.Urls = std::move(urls);
    request.TimeoutSeconds = 2;
    request.Wait = [](int) {};
    return request;
  }

  // Runs the submission beside the event loop the server needs.
  TIndexNowOutcome Submit(const TIndexNowRequest& request) {
    auto running = std::async(std::launch::async, [&request] { return SubmitToIndexNow(request); });
    EXPECT_TRUE(WaitFor([&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        30000));
    return running.get();
  }

  std::vector<QJsonObject> Posts() const {
    std::vector<QJsonObject> posts;
    for (const TestRequest& request : Server.Requests())
      if (request.Path == "/indexnow") posts.push_back(QJsonDocument::fromJson(request.Body).object());
    return posts;
  }

  static std::string Joined(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& message : messages) text += message + "\n";
    return text;
  }

  TestHttpServer Server;
};

TEST_F(IndexNow, SplitsTheUrlsIntoRequestsOfAtMostTenThousand) {
  std::vector<std::string> urls;
  for (int i = 0; i < 10001; ++i) urls.push_back(Server.Url("/p" + std::to_string(i)));
  const TIndexNowOutcome outcome = Submit(Request(urls));
  EXPECT_TRUE(outcome.Submitted) << Joined(outcome.Messages);
  EXPECT_EQ(outcome.UrlsTaken, 10001u);
  const std::vector<QJsonObject> posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["urlList"].toArray().size(), 10000);
  EXPECT_EQ(posts[1]["urlList"].toArray().size(), 1);
  EXPECT_EQ(posts[1]["urlList"].toArray()[0].toString().toStdString(), urls.back());
  EXPECT_EQ(posts[0]["host"].toString(), "127.0.0.1");
  EXPECT_EQ(posts[0]["key"].toString(), Key);
  EXPECT_EQ(posts[0]["keyLocation"].toString().toStdString(), Server.Url("/" + std::string(Key) + ".txt"));
  for (const TestRequest& request : Server.Requests()) {
    if (request.Path == "/indexnow") {
      EXPECT_EQ(request.Header("content-type"), "application/json; charset=utf-8");
    }
  }
}

TEST_F(IndexNow, ABatchRefusedLaterKeepsTheOnesTakenBefore) {
  int posts = 0;
  Server.RouteHandler("/indexnow", [&posts](const TestRequest&) {
    return TestResponse::WithType(++posts == 1 ? 202 : 500, "text/plain");
  });
  std::vector<std::string> urls(10005, Server.Url("/p"));
  const TIndexNowOutcome outcome = Submit(Request(urls));
  EXPECT_FALSE(outcome.Submitted);
  EXPECT_EQ(outcome.UrlsTaken, 10000u);
  EXPECT_NE(Joined(outcome.Messages).find("answered 500"), std::string::npos) << Joined(outcome.Messages);
}

// Each bad key file or bad endpoint ends with a message and nothing taken; none names the key.
// An endpoint that says 200 and then sends without end has taken the URLs: its answer is
// read no further than its first 64 KB.
TEST_F(IndexNow, BadKeyFilesAndEndpointsAreToldWithoutTheKey) {
  const std::string keyPath = "/" + std::string(Key) + ".txt";
  struct TCase {
    const char* Name;
    std::function<void(TestHttpServer&)> Setup;
    const char* Says;
    bool Taken = false;
  };
  const TCase cases[] = {
      {"key file missing", [&](TestHttpServer& s) { s.Route(keyPath, TestResponse::Html("gone", 404)); },
       "was not found"},
      {"another key", [&](TestHttpServer& s) { s.Route(keyPath, TestResponse::WithType(200, "text/plain", "zzzzzzzzzz")); },
       "holds another key"},
      {"key file too large",
       [&](TestHttpServer& s) { s.Route(keyPath, TestResponse::WithType(200, "text/plain", QByteArray(5000, 'a'))); },
       "larger than"},
      {"key file redirects off the site",
       [&](TestHttpServer& s) { s.Route(keyPath, TestResponse::Redirect(302, "http://localhost.invalid/k.txt")); },
       "redirects off the site"},
      {"endpoint redirects",
       [](TestHttpServer& s) { s.Route("/indexnow", TestResponse::Redirect(307, "http://elsewhere.invalid/indexnow")); },
       "not followed"},
      {"endpoint hangs",
       [](TestHttpServer& s) {
         TestResponse slow = TestResponse::WithType(200, "text/plain");
         slow.DelayMs = 10000;
         s.Route("/indexnow", slow);
       },
       "could not be reached"},
      {"endpoint sends without end", [](TestHttpServer& s) { s.Route("/indexnow", TestResponse::Endless("text/plain", 65536, 1)); },
       "Submitted to IndexNow: 1 URL", true},
  };
  for (const TCase& c : cases) {
    SetUp();
    c.Setup(Server);
    const TIndexNowOutcome outcome = Submit(Request({Server.Url("/")}));
    const std::string messages = Joined(outcome.Messages);
    EXPECT_EQ(outcome.Submitted, c.Taken) << c.Name;
    EXPECT_NE(messages.find(c.Says), std::string::npos) << c.Name << ": " << messages;
    EXPECT_EQ(messages.find(Key), std::string::npos) << c.Name << ": " << messages;
    Server.Stop();
    Server.ClearRoutes();
    Server.ClearRequests();
  }
}

TEST(IndexNowKey, FormAndEndpointRules) {
  EXPECT_EQ(IndexNowKeyProblem("abcd1234"), "");
  EXPECT_EQ(IndexNowKeyProblem(std::string(128, 'a')), "");
  EXPECT_NE(IndexNowKeyProblem("abc1234"), "");             // 7 characters
  EXPECT_NE(IndexNowKeyProblem(std::string(129, 'a')), "");
  EXPECT_NE(IndexNowKeyProblem("abcd_1234"), "");
  EXPECT_EQ(IndexNowKeyProblem("abcd_1234").find("abcd"), std::string::npos);  // the key is not repeated
  EXPECT_EQ(IndexNowEndpointProblem("https://api.indexnow.org/indexnow"), "");
  EXPECT_EQ(IndexNowEndpointProblem("http://127.0.0.1:8080/indexnow"), "");
  EXPECT_EQ(IndexNowEndpointProblem("http://localhost/indexnow"), "");
  EXPECT_NE(IndexNowEndpointProblem("http://api.indexnow.org/indexnow"), "");
  EXPECT_NE(IndexNowEndpointProblem("ftp://127.0.0.1/"), "");
  EXPECT_EQ(WithoutKey("https://a/k1k1k1k1.txt and k1k1k1k1", "k1k1k1k1"), "https://a/<KEY>.txt and <KEY>");
  EXPECT_EQ(RetryAfterSeconds("5", 0), 5);
  EXPECT_EQ(RetryAfterSeconds("3600", 0), 60);
  EXPECT_EQ(RetryAfterSeconds("Thu, 01 Jan 1970 00:00:30 GMT", 10), 20);
  EXPECT_EQ(RetryAfterSeconds("soon", 0), std::nullopt);
  EXPECT_EQ(RetryAfterSeconds("", 0), std::nullopt);
}

TEST(RobotsSitemapLine, FindsTheSitemapLineInAnyCase) {
  const std::string url = "https://example.com/sitemap.xml";
  EXPECT_TRUE(RobotsTxtNamesSitemap("User-agent: *\nDisallow:\nSitemap: https://example.com/sitemap.xml\n", url));
  EXPECT_TRUE(RobotsTxtNamesSitemap("\xEF\xBB\xBFsitemap:https://example.com/sitemap.xml # ours\r\n", url));
  EXPECT_TRUE(RobotsTxtNamesSitemap("SITEMAP :\thttps://example.com/sitemap.xml", url));
  EXPECT_FALSE(RobotsTxtNamesSitemap("Sitemap: https://example.com/sitemap.xml.gz\n", url));
  EXPECT_FALSE(RobotsTxtNamesSitemap("# Sitemap: https://example.com/sitemap.xml\n", url));
  EXPECT_FALSE(RobotsTxtNamesSitemap("Allow: https://example.com/sitemap.xml\n", url));
  EXPECT_FALSE(RobotsTxtNamesSitemap("", url));
}

}  // namespace
