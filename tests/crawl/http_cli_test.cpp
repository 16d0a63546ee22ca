// Every HTTP client backend against the local test server: the same contract for each.
#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "crawl/CurlHttpCli.h"
#include "crawl/CurlMulti.h"
#include "crawl/HttpClient.h"
#include "crawl/HttpException.h"
#include "crawl/QtHttpClient.h"
#include "support/TestHttpServer.h"

namespace {

TestResponse Chunked(TestResponse response) {
  response.Chunked = true;
  response.DripBytes = 5;
  response.DripIntervalMs = 2;
  return response;
}

struct THeaderSeen {
  int Status;
  std::string ContentType;
  std::size_t StreamSizeAtHeader;
};

struct TBackend {
  const char* Name;
  std::unique_ptr<THttpClient> (*Make)();
  bool RefusesHugeHeaderFields;  // fails a response with a header field above 100 KiB
};

void PrintTo(const TBackend& backend, std::ostream* out) { *out << backend.Name; }

const TBackend Backends[] = {
    {"Qt", [] { return std::unique_ptr<THttpClient>(std::make_unique<TQtHttpClient>()); }, false},
    {"Curl", [] { return std::unique_ptr<THttpClient>(std::make_unique<TCurlHttpCli>()); }, true},
};

class HttpCliTest : public ::testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(server.Start());
    client = GetParam().Make();
    client->Agent = "VarnholtTest/1.0";
    client->SetReceiveStream(&stream);
    client->OnStateChange = [this](THttpClient& sender) { states.push_back(sender.State()); };
    client->OnHeaderEnd = [this](THttpClient& sender) {
      headers.push_back({sender.StatusCode(), sender.ContentType(), stream.size()});
      if (abortAtHeader) sender.Abort();
    };
    client->OnRequestDone = [this](THttpClient& sender, std::uint64_t id, int err) {
      EXPECT_FALSE(insideCall) << "completion raised inside GetASync or Abort";
      EXPECT_EQ(sender.State(), THttpState::httpReady);
      ++doneCount;
      doneId = id;
      doneErr = err;
    };
  }

  // Starts a GET of url and waits for its completion; returns the request id.
  std::uint64_t Fetch(const std::string& url, int timeoutMs = 5000) {
    const std::uint64_t id = Start(url);
    EXPECT_TRUE(WaitFor([&] { return doneCount > 0; }, timeoutMs)) << url;
    return id;
  }

  std::uint64_t Start(const std::string& url) {
    client->URL = url;
    insideCall = true;
    const std::uint64_t id = client->GetASync();
    insideCall = false;
    EXPECT_NE(id, 0u);
    EXPECT_NE(client->State(), THttpState::httpReady);
    EXPECT_EQ(doneCount, 0);
    return id;
  }

  void AbortNow() {
    insideCall = true;
    client->Abort();
    insideCall = false;
  }

  // No second completion turns up later.
  void ExpectSingleCompletion() {
    SpinFor(50);
    EXPECT_EQ(doneCount, 1);
  }

  TestHttpServer server;
  std::unique_ptr<THttpClient> client;
  std::string stream;
  std::vector<THttpState> states;
  std::vector<THeaderSeen> headers;
  bool abortAtHeader = false;
  bool insideCall = false;
  int doneCount = 0;
  std::uint64_t doneId = 0;
  int doneErr = -1;
};

TEST_P(HttpCliTest, FetchesBodyWithStatesAndPostedCompletion) {
  server.Route("/page", TestResponse::Html("<title>T</title>hello"));
  const std::uint64_t id = Fetch(server.Url("/page"));
  EXPECT_EQ(doneId, id);
  EXPECT_EQ(doneErr, 0);
  EXPECT_EQ(stream, "<title>T</title>hello");
  EXPECT_EQ(client->StatusCode(), 200);
  EXPECT_EQ(client->ContentType(), "text/html");
  EXPECT_EQ(client->URL, server.Url("/page"));
  const std::vector<THttpState> expected = {THttpState::httpWaitingHeader, THttpState::httpWaitingBody,
                                            THttpState::httpBodyReceived, THttpState::httpReady};
  EXPECT_EQ(states, expected);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].StreamSizeAtHeader, 0u);
  ExpectSingleCompletion();

  // A second request on the same client gets a new id and appends to the stream.
  doneCount = 0;
  const std::uint64_t second = Fetch(server.Url("/page"));
  EXPECT_NE(second, id);
  EXPECT_EQ(doneId, second);
  EXPECT_EQ(stream.size(), 2 * std::string("<title>T</title>hello").size());
  EXPECT_EQ(server.ConnectionCount(), 1) << "the connection is kept alive";
}

TEST_P(HttpCliTest, SendsAgentAcceptHttp11AndNeverCookies) {
  server.Route("/set", TestResponse::Html("x").AddHeader("Set-Cookie", "session=abc; Path=/"));
  server.Route("/next", TestResponse::Html("y"));
  Fetch(server.Url("/set"));
  doneCount = 0;
  Fetch(server.Url("/next"));
  ASSERT_EQ(server.Requests().size(), 2u);
  for (const TestRequest& r : server.Requests()) {
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Version, "HTTP/1.1");
    EXPECT_EQ(r.Header("User-Agent"), "VarnholtTest/1.0");
    EXPECT_EQ(r.Header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    EXPECT_EQ(r.Header("Host"), QByteArray::fromStdString(server.HostPort()));
    EXPECT_FALSE(r.HasHeader("Cookie"));
  }
}

TEST_P(HttpCliTest, StatusAndLowerCasedContentType) {
  struct TCase {
    const char* Path;
    TestResponse Response;
    int Status;
    const char* ContentType;
  };
  const std::vector<TCase> cases = {
      {"/missing", TestResponse::WithType(404, "text/html", "gone"), 404, "text/html"},
      {"/mixed", TestResponse::WithType(200, "Text/HTML; Charset=UTF-8", "b"), 200, "text/html; charset=utf-8"},
      {"/none", TestResponse::WithType(200, "", "b"), 200, ""},
      {"/error", TestResponse::WithType(500, "text/plain", "oops"), 500, "text/plain"},
      {"/auth", TestResponse::WithType(401, "text/html", "login").AddHeader("WWW-Authenticate", "Basic realm=\"r\""),
       401, "text/html"},
      {"/chunked", Chunked(TestResponse::Html("in three chunks")), 200, "text/html"},
  };
  for (const TCase& c : cases) {
    server.Route(c.Path, c.Response);
    doneCount = 0;
    stream.clear();
    Fetch(server.Url(c.Path));
    EXPECT_EQ(client->StatusCode(), c.Status) << c.Path;
    EXPECT_EQ(client->ContentType(), c.ContentType) << c.Path;
    EXPECT_EQ(doneErr, 0) << c.Path << ": an HTTP error status is still a complete response";
    EXPECT_EQ(QByteArray::fromStdString(stream), c.Response.Body) << c.Path;
  }
}

TEST_P(HttpCliTest, FollowsRedirectChainWritingEveryBody) {
  server.Route("/r1", TestResponse::Redirect(301, "/dir/r2", "one", "text/html"));
  server.Route("/dir/r2", TestResponse::Redirect(302, "r3?q=1", "two", "Text/Plain"));  // relative
  server.Route("/dir/r3?q=1", TestResponse::Redirect(307, QByteArray::fromStdString(server.Url("/final"))));
  server.Route("/final", TestResponse::Html("three"));
  Fetch(server.Url("/r1"));
  EXPECT_EQ(doneErr, 0);
  EXPECT_EQ(stream, "onetwothree");
  EXPECT_EQ(client->URL, server.Url("/r1"));
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[0].Status, 301);
  EXPECT_EQ(headers[1].Status, 302);
  EXPECT_EQ(headers[1].ContentType, "text/plain");
  EXPECT_EQ(headers[2].Status, 307);
  EXPECT_EQ(headers[2].ContentType, "");
  EXPECT_EQ(headers[3].Status, 200);
  // Each header is seen before its own body is written.
  EXPECT_EQ(headers[1].StreamSizeAtHeader, 3u);
  EXPECT_EQ(headers[3].StreamSizeAtHeader, 6u);
  const std::vector<std::string> targets = {"/r1", "/dir/r2", "/dir/r3?q=1", "/final"};
  EXPECT_EQ(server.Targets(), targets);
  ExpectSingleCompletion();
}

TEST_P(HttpCliTest, RedirectLimitEndsWithTheResponseInHand) {
  for (int i = 0; i < 10; ++i) {
    server.Route("/loop" + std::to_string(i),
                 TestResponse::Redirect(302, QByteArray("/loop") + QByteArray::number(i + 1), "r", "text/html"));
  }
  struct TCase {
    int Max;
    std::size_t Requests;
  };
  for (const TCase c : {TCase{5, 6}, TCase{0, 1}, TCase{2, 3}}) {
    server.ClearRequests();
    doneCount = 0;
    stream.clear();
    client->LocationChangeMaxCount = c.Max;
    Fetch(server.Url("/loop0"));
    EXPECT_EQ(server.Requests().size(), c.Requests) << "max " << c.Max;
    EXPECT_EQ(client->StatusCode(), 302);
    EXPECT_EQ(doneErr, 0);
    EXPECT_EQ(stream, std::string(c.Requests, 'r'));
  }
}

TEST_P(HttpCliTest, RedirectToOtherSchemeIsNotFollowed) {
  for (const char* location : {"ftp://127.0.0.1/file", "file:///etc/passwd", "mailto:a@b.test", "http://"}) {
    server.Route("/away", TestResponse::Redirect(302, location, "moved", "text/html"));
    server.ClearRequests();
    doneCount = 0;
    stream.clear();
    Fetch(server.Url("/away"));
    EXPECT_EQ(server.Requests().size(), 1u) << location;
    EXPECT_EQ(client->StatusCode(), 302);
    EXPECT_EQ(doneErr, 0);
    EXPECT_EQ(stream, "moved");
  }
}

TEST_P(HttpCliTest, AbortAtHeaderEndStoresNothingAndCompletesLater) {
  server.Route("/img", TestResponse::WithType(200, "image/png", QByteArray(5000, 'p')));
  abortAtHeader = true;
  insideCall = true;  // the completion must not come from inside the header handler's Abort
  client->OnHeaderEnd = [this](THttpClient& sender) {
    headers.push_back({sender.StatusCode(), sender.ContentType(), stream.size()});
    sender.Abort();
    EXPECT_EQ(sender.State(), THttpState::httpAborting);
    EXPECT_EQ(doneCount, 0);
    insideCall = false;
  };
  client->URL = server.Url("/img");
  client->GetASync();
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 5000));
  EXPECT_NE(doneErr, 0);
  EXPECT_EQ(stream, "");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].ContentType, "image/png");
  EXPECT_EQ(states.back(), THttpState::httpReady);
  ExpectSingleCompletion();

  // Abort during a redirect chain stops it: the target is never requested.
  server.Route("/hop", TestResponse::Redirect(301, "/img", "hop-body", "application/octet-stream"));
  server.ClearRequests();
  doneCount = 0;
  insideCall = true;
  client->URL = server.Url("/hop");
  client->GetASync();
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 5000));
  SpinFor(50);
  EXPECT_EQ(server.CountRequests("/img"), 0);
  EXPECT_EQ(stream, "");
}

TEST_P(HttpCliTest, AbortOfNeverEndingBodyFreezesStreamAndStaysBusyUntilCompletion) {
  server.Route("/endless", TestResponse::Endless("text/html", 200, 5));
  Start(server.Url("/endless"));
  ASSERT_TRUE(WaitFor([&] { return stream.size() >= 1000; }, 5000));
  AbortNow();
  EXPECT_EQ(client->State(), THttpState::httpAborting);
  EXPECT_EQ(doneCount, 0);
  const std::size_t frozen = stream.size();
  client->Abort();  // a second abort changes nothing
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 5000));
  EXPECT_NE(doneErr, 0);
  EXPECT_EQ(client->State(), THttpState::httpReady);
  ExpectSingleCompletion();
  EXPECT_EQ(stream.size(), frozen);

  // Abort on an idle client does nothing.
  const std::size_t stateCount = states.size();
  client->Abort();
  SpinFor(20);
  EXPECT_EQ(states.size(), stateCount);
  EXPECT_EQ(doneCount, 1);
}

TEST_P(HttpCliTest, BrokenServersEndInOneErrorCompletion) {
  const std::vector<std::pair<const char*, TestResponse>> cases = {
      {"/reset", TestResponse::Reset()},
      {"/close", TestResponse::CloseWithoutResponse()},
      {"/garbage", TestResponse::Raw("\x01\x02 this is not HTTP at all\r\n\r\n")},
      {"/badstatus", TestResponse::Raw("HTTP/1.1 abc\r\n\r\n")},
  };
  for (const auto& [path, response] : cases) {
    server.Route(path, response);
    doneCount = 0;
    doneErr = 0;
    stream.clear();
    Fetch(server.Url(path), 10000);
    EXPECT_EQ(doneCount, 1) << path;
    EXPECT_NE(doneErr, 0) << path;
    EXPECT_EQ(client->State(), THttpState::httpReady) << path;
  }
  // TLS spoken to a plain HTTP server fails the handshake.
  server.Route("/", TestResponse::Html("plain"));
  doneCount = 0;
  doneErr = 0;
  std::string httpsUrl = server.Url("/");
  httpsUrl.replace(0, 4, "https");
  Fetch(httpsUrl, 10000);
  EXPECT_NE(doneErr, 0);
  EXPECT_EQ(stream, "");
  // Nobody listening.
  const std::string closedUrl = server.Url("/x");
  server.Stop();
  doneCount = 0;
  doneErr = 0;
  Fetch(closedUrl, 10000);
  EXPECT_NE(doneErr, 0);
  ExpectSingleCompletion();
}

TEST_P(HttpCliTest, BodyCutInMidTransferEndsInOneCompletion) {
  TestResponse truncated = TestResponse::Html("");
  truncated.Kind = TestResponse::TKind::Raw;
  truncated.RawBytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\npartial";
  server.Route("/short", truncated);
  Fetch(server.Url("/short"));
  ExpectSingleCompletion();
  EXPECT_EQ(headers.size(), 1u);
  EXPECT_EQ(stream, "partial");
  EXPECT_NE(doneErr, 0);
}

// A header field above 100 KiB: Qt drops every header field of such a response, which then
// has no content type and no length, so its body runs until the connection closes (the crawl
// aborts it at its header: no "text" type). libcurl refuses the response: one error
// completion, no header, nothing stored.
TEST_P(HttpCliTest, HugeHeaderEndsInOneCompletion) {
  TestResponse huge = TestResponse::Html("after the big header");
  huge.AddHeader("X-Filler", QByteArray(150 * 1024, 'h'));
  server.Route("/keep", huge);
  huge.CloseAfter = true;
  server.Route("/close", huge);

  Fetch(server.Url("/close"), 10000);
  if (GetParam().RefusesHugeHeaderFields) {
    EXPECT_TRUE(headers.empty());
    EXPECT_NE(doneErr, 0);
    EXPECT_EQ(stream, "");
  } else {
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].Status, 200);
    EXPECT_EQ(stream, "after the big header");
  }
  ExpectSingleCompletion();

  client->OnHeaderEnd = [this](THttpClient& sender) {
    headers.push_back({sender.StatusCode(), sender.ContentType(), stream.size()});
    if (sender.ContentType().find("text") == std::string::npos) sender.Abort();
  };
  headers.clear();
  stream.clear();
  doneCount = 0;
  Fetch(server.Url("/keep"), 10000);
  ASSERT_EQ(headers.size(), GetParam().RefusesHugeHeaderFields ? 0u : 1u);
  EXPECT_EQ(doneCount, 1);
  if (!headers.empty() && !headers[0].ContentType.empty()) {
    EXPECT_EQ(stream, "after the big header");
  }
  ExpectSingleCompletion();
}

TEST_P(HttpCliTest, UnrequestableUrlsPostAnErrorAndRequestNothing) {
  for (const std::string url : {"", "not a url", "file:///etc/passwd", "ftp://127.0.0.1/", "http://",
                                "javascript:alert(1)", "mailto:a@b.test", "/relative/path", "data:text/html,hi"}) {
    doneCount = 0;
    doneErr = 0;
    states.clear();
    const std::uint64_t id = Start(url);
    ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 2000)) << url;
    EXPECT_EQ(doneId, id);
    EXPECT_NE(doneErr, 0) << url;
    EXPECT_EQ(states.back(), THttpState::httpReady);
  }
  EXPECT_EQ(stream, "");
  EXPECT_TRUE(server.Requests().empty());
}

TEST_P(HttpCliTest, UrlBytesAreEncodedForTheWire) {
  server.SetFallback([](const TestRequest&) { return TestResponse::Html("ok"); });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a%20b.html", "/a%20b.html"},
      {"/caf\xC3\xA9.html", "/caf%C3%A9.html"},  // UTF-8
      {"/caf\xE9.html", "/caf%E9.html"},         // Latin-1 byte
      {"/x/y.html?p=1&q=2", "/x/y.html?p=1&q=2"},
      {"/frag.html#part", "/frag.html"},
  };
  for (const auto& [path, wire] : cases) {
    server.ClearRequests();
    doneCount = 0;
    Fetch(server.Url(path));
    ASSERT_EQ(server.Requests().size(), 1u) << path;
    EXPECT_EQ(server.Requests()[0].Target.toStdString(), wire);
  }
}

TEST_P(HttpCliTest, ProxyGetsAbsoluteTargetAndBasicCredentials) {
  // The proxy asks for credentials first, as a real one does.
  server.RouteHandler("http://site.test/page?x=1", [](const TestRequest& r) {
    if (!r.HasHeader("Proxy-Authorization")) {
      return TestResponse::WithType(407, "text/html", "auth")
          .AddHeader("Proxy-Authenticate", "Basic realm=\"proxy\"");
    }
    return TestResponse::Html("via proxy");
  });
  client->Proxy = "127.0.0.1";
  client->ProxyPort = std::to_string(server.Port());
  client->ProxyUsername = "user";
  client->ProxyPassword = "s3cret";
  Fetch("http://site.test/page?x=1");
  EXPECT_EQ(doneErr, 0);
  EXPECT_EQ(stream, "via proxy");
  ASSERT_FALSE(server.Requests().empty());
  const TestRequest& last = server.Requests().back();
  EXPECT_EQ(last.Target, "http://site.test/page?x=1");
  EXPECT_EQ(last.Header("Proxy-Authorization"), "Basic " + QByteArray("user:s3cret").toBase64());
  EXPECT_EQ(last.Header("Host"), "site.test");

  // Back to a direct connection once Proxy is empty.
  client->Proxy.clear();
  server.Route("/direct", TestResponse::Html("direct"));
  server.ClearRequests();
  doneCount = 0;
  Fetch(server.Url("/direct"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Target, "/direct");
}

TEST_P(HttpCliTest, ProxyPortThatIsNotANumberGivesErrorCompletion) {
  client->Proxy = "127.0.0.1";
  for (const char* port : {"abc", "", "99999", "0"}) {
    client->ProxyPort = port;
    doneCount = 0;
    doneErr = 0;
    Start(server.Url("/"));
    ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 2000)) << port;
    EXPECT_NE(doneErr, 0) << port;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_P(HttpCliTest, BodyBeyondMaxBodyBytesIsCutAndEndsNormally) {
  server.Route("/big", TestResponse::Html(QByteArray(20000, 'b')));
  TestResponse dripped = TestResponse::Html(QByteArray(20000, 'd'));
  dripped.DripBytes = 700;
  dripped.DripIntervalMs = 1;
  server.Route("/drip", dripped);
  client->MaxBodyBytes = 1000;
  for (const char* path : {"/big", "/drip"}) {
    stream.clear();
    doneCount = 0;
    doneErr = -1;
    Fetch(server.Url(path));
    EXPECT_EQ(doneErr, 0) << path;
    EXPECT_EQ(stream.size(), 1000u) << path;
    ExpectSingleCompletion();
  }
  // The limit counts redirect bodies too.
  server.Route("/hop", TestResponse::Redirect(302, "/big", QByteArray(600, 'h'), "text/html"));
  stream.clear();
  doneCount = 0;
  Fetch(server.Url("/hop"));
  EXPECT_EQ(stream, std::string(600, 'h') + std::string(400, 'b'));
}

TEST_P(HttpCliTest, BusyClientRefusesASecondRequest) {
  TestResponse slow = TestResponse::Html("slow");
  slow.DelayMs = 100;
  server.Route("/slow", slow);
  Start(server.Url("/slow"));
  EXPECT_THROW(client->GetASync(), EHttpException);
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 5000));
  EXPECT_EQ(stream, "slow");
  ExpectSingleCompletion();
}

TEST_P(HttpCliTest, NextRequestMayStartInsideTheCompletionHandler) {
  server.ServeSite({{"/1", "one"}, {"/2", "two"}, {"/3", "three"}});
  std::vector<std::uint64_t> ids;
  client->OnRequestDone = [this, &ids](THttpClient& sender, std::uint64_t id, int err) {
    EXPECT_EQ(err, 0);
    ids.push_back(id);
    if (ids.size() < 3) {
      sender.URL = server.Url("/" + std::to_string(ids.size() + 1));
      EXPECT_NE(sender.GetASync(), id);
    }
  };
  client->URL = server.Url("/1");
  client->GetASync();
  ASSERT_TRUE(WaitFor([&] { return ids.size() == 3; }, 5000));
  EXPECT_EQ(stream, "onetwothree");
  EXPECT_EQ(client->State(), THttpState::httpReady);
}

TEST_P(HttpCliTest, DestroyingABusyClientCallsNoHandler) {
  server.Route("/endless", TestResponse::Endless());
  Start(server.Url("/endless"));
  ASSERT_TRUE(WaitFor([&] { return !stream.empty(); }, 5000));
  const std::size_t stateCount = states.size();
  client.reset();
  SpinFor(50);
  EXPECT_EQ(doneCount, 0);
  EXPECT_EQ(states.size(), stateCount);

  // Also with a completion already posted.
  client = GetParam().Make();
  client->OnRequestDone = [this](THttpClient&, std::uint64_t, int) { ++doneCount; };
  client->URL = "file:///etc/passwd";
  client->GetASync();
  client.reset();
  SpinFor(20);
  EXPECT_EQ(doneCount, 0);
}

TEST_P(HttpCliTest, CompressedBodyIsStoredDecoded) {
  const QByteArray page = QByteArray("<title>Packed</title>") + QByteArray(4000, 'z');
  TestResponse packed = TestResponse::Html(qCompress(page).mid(4));  // zlib stream = "deflate"
  packed.AddHeader("Content-Encoding", "deflate");
  server.Route("/packed", packed);
  Fetch(server.Url("/packed"));
  EXPECT_EQ(doneErr, 0);
  EXPECT_EQ(QByteArray::fromStdString(stream), page);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0].Header("Accept-Encoding").contains("deflate"));
}

TEST_P(HttpCliTest, TrailerFieldsAreNoSecondHeader) {
  server.Route("/trailer", TestResponse::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                             "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"
                                             "X-Checksum: 1\r\nContent-Type: image/png\r\n\r\n"));
  Fetch(server.Url("/trailer"));
  EXPECT_EQ(doneErr, 0);
  EXPECT_EQ(stream, "hello");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(client->ContentType(), "text/html");
  ExpectSingleCompletion();
}

INSTANTIATE_TEST_SUITE_P(Backends, HttpCliTest, ::testing::ValuesIn(Backends),
                         [](const ::testing::TestParamInfo<TBackend>& info) { return std::string(info.param.Name); });

// The curl clients of a thread share one pool of kept-alive connections and its limit.
TEST(CurlHttpCliPool, ClientsShareConnectionsWithinTheLimit) {
  EnsureCoreApplication();
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  TestResponse slow = TestResponse::Html("slow");
  slow.DelayMs = 50;
  server.Route("/slow", slow);
  server.Route("/fast", TestResponse::Html("fast"));
  TCurlMulti::SetMaxHostConnections(2);
  std::vector<std::unique_ptr<TCurlHttpCli>> clients;
  std::vector<std::string> streams(4);
  int done = 0;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<TCurlHttpCli>());
    clients[i]->SetReceiveStream(&streams[i]);
    clients[i]->OnRequestDone = [&done](THttpClient&, std::uint64_t, int err) {
      EXPECT_EQ(err, 0);
      ++done;
    };
  }
  // One after the other, on different clients: one connection serves them all.
  for (int i = 0; i < 4; ++i) {
    clients[i]->URL = server.Url("/fast");
    clients[i]->GetASync();
    ASSERT_TRUE(WaitFor([&] { return done == i + 1; }, 5000));
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
  // All at once: never more than the limit of connections, and every request ends.
  done = 0;
  for (int i = 0; i < 4; ++i) {
    clients[i]->URL = server.Url("/slow");
    clients[i]->GetASync();
  }
  ASSERT_TRUE(WaitFor([&] { return done == 4; }, 5000));
  EXPECT_LE(server.ConnectionCount(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(streams[i], "fast" + std::string("slow")) << i;
  TCurlMulti::SetMaxHostConnections(30);
}

}  // namespace
