// The curl client at a site behind a login: Basic and Digest authentication, header fields
// and cookies, against local servers that record what they received.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <memory>
#include <string>

#include "crawl/CurlHttpCli.h"
#include "crawl/HostRoot.h"
#include "crawl/HttpLogin.h"
#include "support/TestHttpServer.h"

namespace {

// Runs a curl-backed client against two local servers and checks both what arrived and what was
// sent. The gate functions play a server behind a login: they judge a request's Authorization
// header and answer with the page or a 401 challenge. The fixture starts the servers, and Fetch
// issues one asynchronous GET and waits until the completion callback has counted it; only then do
// the status, the received stream and the recorded requests belong to that fetch. The records add
// up over a test, so the counts compared cover the earlier fetches too.
QByteArray Md5(const QByteArray& text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(); }

// A field of a Digest Authorization value: name="value" or name=value.
QByteArray DigestField(const QByteArray& header, const char* name) {
  // The name must stand at the start or after a blank or comma; without that, asking for "nonce"
  // could find the tail of "cnonce". Group 1 takes a quoted value, group 2 a bare one such as
  // nc=00000001.
  const QRegularExpression field(QString("(?:^|[ ,])%1=(?:\"([^\"]*)\"|([^, ]*))").arg(name));
  const QRegularExpressionMatch match = field.match(QString::fromLatin1(header));
  if (!match.hasMatch()) return {};
  // An empty quoted value falls through to group 2, which took no part in the match, so the result
  // is empty either way.
  return (match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2)).toLatin1();
}

// BasicGate and the redirect test spell out "bob:s3cret-pw", so a change to either constant must
// be made there as well.
constexpr const char* User = "bob";
constexpr const char* Password = "s3cret-pw";

// 200 when the request carries the right Basic credentials, else a challenge.
TestResponse BasicGate(const TestRequest& request, const QByteArray& page) {
  if (request.Header("authorization") == "Basic " + QByteArray("bob:s3cret-pw").toBase64()) return TestResponse::Html(page);
  return TestResponse::Html("<title>Login</title>", 401).AddHeader("WWW-Authenticate", "Basic realm=\"site\"");
}

// RFC 2617 Digest with qop=auth, checked as a server does.
TestResponse DigestGate(const TestRequest& request, const QByteArray& page) {
  const QByteArray header = request.Header("authorization");
  if (header.startsWith("Digest ")) {
    // The realm "site" is part of the hash and must equal the one in the challenge below, or the
    // right password would fail too.
    const QByteArray ha1 = Md5(DigestField(header, "username") + ":site:" + Password);
    const QByteArray ha2 = Md5(request.Method + ":" + DigestField(header, "uri"));
    const QByteArray expected = Md5(ha1 + ":" + DigestField(header, "nonce") + ":" + DigestField(header, "nc") + ":" +
                                    DigestField(header, "cnonce") + ":auth:" + ha2);
    // The hash is built from the name the client sent, so it would also agree for another user
    // with this password; the name therefore needs its own test.
    if (DigestField(header, "username") == User && DigestField(header, "response") == expected)
      return TestResponse::Html(page);
  }
  return TestResponse::Html("<title>Login</title>", 401)
      .AddHeader("WWW-Authenticate", "Digest realm=\"site\", qop=\"auth\", nonce=\"abc123\", algorithm=MD5");
}

class HttpLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(site.Start());
    ASSERT_TRUE(elsewhere.Start());
    client = makeClient(pool);
    // The client is handed the address of the string, so Fetch empties this one between requests
    // instead of supplying another.
    client->SetReceiveStream(&stream);
    client->OnRequestDone = [this](THttpClient&, std::uint64_t, THttpFailure failure) {
      ++doneCount;
      doneFailure = failure;
    };
  }

  std::shared_ptr<THttpLogin> Login(std::string password = Password) {
    auto login = std::make_shared<THttpLogin>();
    // The credentials are tied to the first server's origin; the second server differs by its
    // port, which is enough to make it foreign.
    login->Origin = HostRootOf(site.Url("/"));
    login->User = User;
    login->Password = std::move(password);
    return login;
  }

  // The counter is cleared before the request starts, so a completion from an earlier fetch cannot
  // end the wait. A timeout fails the test but leaves only this function; the lines after the call
  // still run.
  void Fetch(const std::string& url) {
    stream.clear();
    doneCount = 0;
    client->URL = url;
    client->GetASync();
    ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 10000)) << url;
  }

  TestHttpServer site, elsewhere;  // two ports: two origins
  THttpClientFactory makeClient = CurlHttpClientFactory();
  std::shared_ptr<THttpPoolSettings> pool = std::make_shared<THttpPoolSettings>();
  std::unique_ptr<THttpClient> client;
  std::string stream;
  int doneCount = 0;
  // Starts as a failure, so a test that expects None passes only once the callback has written it.
  THttpFailure doneFailure = THttpFailure::Other;
};

TEST_F(HttpLoginTest, BasicAuthenticationLogsInAndIsThenSentAtOnce) {
  site.RouteHandler("/", [](const TestRequest& r) { return BasicGate(r, "<title>Home</title>"); });
  site.RouteHandler("/a", [](const TestRequest& r) { return BasicGate(r, "<title>A</title>"); });
  client->Login = Login();
  Fetch(site.Url("/"));
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->StatusCode(), 200);
  EXPECT_EQ(stream, "<title>Home</title>");  // not the challenge's body
  const std::size_t first = site.Requests().size();
  // Either the credentials went out with the first request or a challenge came first, so one or
  // two requests are both right.
  EXPECT_LE(first, 2u);
  Fetch(site.Url("/a"));
  EXPECT_EQ(client->StatusCode(), 200);
  EXPECT_EQ(site.Requests().size(), first + 1);  // the server asked for Basic: no second challenge
}

TEST_F(HttpLoginTest, DigestAuthenticationLogsIn) {
  site.RouteHandler("/", [](const TestRequest& r) { return DigestGate(r, "<title>Home</title>"); });
  client->Login = Login();
  Fetch(site.Url("/"));
  EXPECT_EQ(client->StatusCode(), 200);
  EXPECT_EQ(stream, "<title>Home</title>");
  // Digest needs the server's nonce, so there is one bare request to fetch the challenge and one
  // that answers it.
  ASSERT_EQ(site.Requests().size(), 2u);
  EXPECT_FALSE(site.Requests()[0].HasHeader("authorization"));  // the password is never sent in the clear
  EXPECT_TRUE(site.Requests()[1].Header("authorization").startsWith("Digest "));
}

TEST_F(HttpLoginTest, AWrongPasswordOrAServerThatAlwaysSays401EndsWithThe401) {
  site.RouteHandler("/digest", [](const TestRequest& r) { return DigestGate(r, "x"); });
  site.Route("/always", TestResponse::Html("<title>No</title>", 401).AddHeader("WWW-Authenticate", "Basic realm=\"x\""));
  client->Login = Login("wrong");
  Fetch(site.Url("/digest"));
  // A 401 is a complete HTTP answer, so the transfer reports no failure and only the status shows
  // the refusal.
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->StatusCode(), 401);
  EXPECT_EQ(site.CountRequests("/digest"), 2);
  Fetch(site.Url("/always"));
  EXPECT_EQ(client->StatusCode(), 401);
  // curl answers each challenge once per method (here Digest, kept from the last request,
  // then the Basic asked for): bounded, never a loop.
  EXPECT_LE(site.CountRequests("/always"), 3);
  // Without a login a 401 is an answer like any other, body included.
  client->Login = nullptr;
  Fetch(site.Url("/always"));
  EXPECT_EQ(client->StatusCode(), 401);
  EXPECT_EQ(stream, "<title>No</title>");
}

TEST_F(HttpLoginTest, ARedirectToAnotherOriginCarriesNeitherCredentialsNorHeaderFields) {
  const QByteArray target = QByteArray::fromStdString(elsewhere.Url("/landing"));
  site.RouteHandler("/", [target](const TestRequest& r) {
    // The gate serves only as a verdict here: its 401 is passed on, while its empty page is
    // replaced by the redirect.
    TestResponse gate = BasicGate(r, "");
    return gate.Status == 401 ? gate : TestResponse::Redirect(302, target);
  });
  site.RouteHandler("/self", [](const TestRequest& r) {
    TestResponse gate = BasicGate(r, "");
    return gate.Status == 401 ? gate : TestResponse::Redirect(302, "/");
  });
  elsewhere.Route("/landing", TestResponse::Html("<title>L</title>"));
  auto login = Login();
  login->Headers = {{"X-Token", "t0ken"}};
  client->Login = login;
  Fetch(site.Url("/"));
  EXPECT_EQ(client->StatusCode(), 200);
  EXPECT_EQ(client->FinalUrl(), elsewhere.Url("/landing"));
  ASSERT_EQ(elsewhere.Requests().size(), 1u);
  EXPECT_FALSE(elsewhere.Requests()[0].HasHeader("authorization"));
  EXPECT_FALSE(elsewhere.Requests()[0].HasHeader("x-token"));
  // The token is expected on each request to the site, including one that was sent without
  // credentials and got the challenge.
  for (const TestRequest& request : site.Requests()) EXPECT_EQ(request.Header("x-token"), "t0ken");
  // A redirect within the origin keeps them.
  Fetch(site.Url("/self"));
  // /self leads to /, which leads to the other server again, so this second fetch adds one more
  // landing there. The site's last request is thus the hop to /, the one checked next.
  EXPECT_EQ(elsewhere.Requests().size(), 2u);
  EXPECT_EQ(site.Requests().back().Header("authorization"), "Basic " + QByteArray("bob:s3cret-pw").toBase64());
}

TEST_F(HttpLoginTest, CookiesOfTheFileGoWhereTheyMayOnEveryHop) {
  // Fields are domain, subdomain flag, path, secure flag, expiry, name and value, parted by tabs.
  // Only the first cookie fits: the second asks for a secure connection and the third belongs to
  // another host.
  const std::string file = "127.0.0.1\tFALSE\t/app\tFALSE\t0\tsession\tabc\n"
                           "127.0.0.1\tFALSE\t/\tTRUE\t0\tsecure\tno\n"
                           "example.com\tFALSE\t/\tFALSE\t0\tother\tno\n";
  auto login = std::make_shared<THttpLogin>();
  login->Cookies = TCookieJar::ReadText(file, 0).Jar;
  // No origin, user or password is set: the cookies are chosen by their own domain, path and
  // secure flag.
  client->Login = login;
  site.Route("/app/page", TestResponse::Redirect(302, "/home"));
  site.Route("/home", TestResponse::Html("<title>H</title>"));
  Fetch(site.Url("/app/page"));
  ASSERT_EQ(site.Requests().size(), 2u);
  EXPECT_EQ(site.Requests()[0].Header("cookie"), "session=abc");
  EXPECT_FALSE(site.Requests()[1].HasHeader("cookie"));  // /home is outside /app
  // A cookie the site sets is not kept.
  site.Route("/set", TestResponse::Html("x").AddHeader("Set-Cookie", "new=1; Path=/"));
  Fetch(site.Url("/set"));
  // The cookie from /set had Path=/, so it would show up on this request if the client had stored
  // it.
  Fetch(site.Url("/home"));
  EXPECT_FALSE(site.Requests().back().HasHeader("cookie"));
}

}  // namespace
