// The HTTP client of the crawl against the local test server.
#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "crawl/CurlHttpCli.h"
#include "crawl/CrawlEngine.h"
#include "crawl/HttpClient.h"
#include "crawl/HttpException.h"
#include "RecordingObserver.h"
#include "ScriptedCrawl.h"
#include "support/TestHttpServer.h"

namespace {

// Runs the libcurl client against a local test server, and near the end the crawl engine against
// that server or a scripted pool of fake clients. HttpCliTest drives one client: Start sets the
// URL and calls GetASync, the handlers record states, headers and the completion, and WaitFor
// waits until the completion is counted. Completions must come after GetASync or Abort has
// returned, and tests set doneCount back to 0 before they use Start again. CurlHttpCliPool drives
// several clients of one factory, which share connections and settings. The scripted tests move
// the clock by hand to check how the watchdog measures a request's age.
TestResponse Chunked(TestResponse response) {
  response.Chunked = true;
  response.DripBytes = 5;
  response.DripIntervalMs = 2;
  return response;
}

// What the client showed at the moment OnHeaderEnd ran. The stream's size is kept because it can't
// be recovered later: 0 proves that no body byte was stored before the header was announced, so a
// handler can still refuse the body.
struct THeaderSeen {
  int Status;
  std::string ContentType;
  std::size_t StreamSizeAtHeader;
};

// One client with its handlers wired to the fields below. The stream, the states and the headers
// pile up over the requests of a test, so a test that makes several clears whichever of them it
// checks.
class HttpCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(server.Start());
    client = makeClient(pool);
    client->Agent = "VarnholtTest/1.0";
    client->SetReceiveStream(&stream);
    client->OnStateChange = [this](THttpClient& sender) { states.push_back(sender.State()); };
    // The snapshot is taken before the optional Abort, so it holds the status and type as the
    // header brought them.
    client->OnHeaderEnd = [this](THttpClient& sender) {
      headers.push_back({sender.StatusCode(), sender.ContentType(), stream.size()});
      if (abortAtHeader) sender.Abort();
    };
    client->OnRequestDone = [this](THttpClient& sender, std::uint64_t id, THttpFailure failure) {
      // insideCall is true only while a test is inside GetASync or Abort, so a completion raised
      // straight from one of those calls fails here. Callers rely on this: they may finish their
      // own bookkeeping before the handler runs.
      EXPECT_FALSE(insideCall) << "completion raised inside GetASync or Abort";
      // The client is ready again before the handler runs, which is what lets a handler start the
      // next request from inside itself.
      EXPECT_EQ(sender.State(), THttpState::httpReady);
      EXPECT_EQ(failure, sender.Failure());
      ++doneCount;
      doneId = id;
      doneFailure = failure;
    };
  }

  // Starts a GET of url and waits for its completion; returns the request id.
  std::uint64_t Fetch(const std::string& url, int timeoutMs = 5000) {
    const std::uint64_t id = Start(url);
    EXPECT_TRUE(WaitFor([&] { return doneCount > 0; }, timeoutMs)) << url;
    return id;
  }

  // Starts a request and returns without waiting. The id must not be 0 and the client must be busy
  // at once, even for a URL that can't be requested. doneCount has to be 0 on entry, or the check
  // at the end fails and a later wait would be satisfied by the earlier completion.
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

  // Aborts under the same guard as Start, so a completion that comes out of Abort itself is
  // reported as an error.
  void AbortNow() {
    insideCall = true;
    client->Abort();
    insideCall = false;
  }

  // No second completion turns up later.
  void ExpectSingleCompletion() {
    // A duplicate would arrive as a later event, so the count is checked only after 50 ms of
    // waiting.
    SpinFor(50);
    EXPECT_EQ(doneCount, 1);
  }

  TestHttpServer server;
  THttpClientFactory makeClient = CurlHttpClientFactory();
  // Held by the fixture as well as handed to the factory, so a test can change the settings after
  // the client was made.
  std::shared_ptr<THttpPoolSettings> pool = std::make_shared<THttpPoolSettings>();
  std::unique_ptr<THttpClient> client;
  std::string stream;
  std::vector<THttpState> states;
  std::vector<THeaderSeen> headers;
  bool abortAtHeader = false;
  bool insideCall = false;
  int doneCount = 0;
  std::uint64_t doneId = 0;
  THttpFailure doneFailure = THttpFailure::Other;  // until a completion says
};

TEST_F(HttpCliTest, FetchesBodyWithStatesAndPostedCompletion) {
  server.Route("/page", TestResponse::Html("<title>T</title>hello"));
  const std::uint64_t id = Fetch(server.Url("/page"));
  EXPECT_EQ(doneId, id);
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(stream, "<title>T</title>hello");
  EXPECT_EQ(client->StatusCode(), 200);
  EXPECT_EQ(client->ContentType(), "text/html");
  EXPECT_EQ(client->URL, server.Url("/page"));
  // One fetch passes through these states once each and in this order. The body counts as received
  // before the client turns ready, and the idle state before the request isn't reported, since
  // OnStateChange tells of changes only.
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
  // The client adds to the stream and doesn't clear it: the body has 21 bytes, so two fetches
  // leave 42. Emptying the stream between pages is the caller's task.
  EXPECT_EQ(stream.size(), 2 * std::string("<title>T</title>hello").size());
  EXPECT_EQ(server.ConnectionCount(), 1) << "the connection is kept alive";
}

TEST_F(HttpCliTest, SendsAgentAcceptHttp11AndNeverCookies) {
  // The first response tries to set a cookie. The second request on the same client would carry it
  // if cookies were kept, which is why two pages are fetched and both requests are checked.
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

TEST_F(HttpCliTest, StatusAndLowerCasedContentType) {
  struct TCase {
    const char* Path;
    TestResponse Response;
    int Status;
    const char* ContentType;
  };
  // The type is lower-cased as a whole, parameters included, and a missing one reads as an empty
  // string. The statuses 404, 500 and 401 are complete responses, with their bodies stored. The
  // chunked body has 15 bytes sent 5 at a time, and must come out without the chunk framing.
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
    EXPECT_EQ(doneFailure, THttpFailure::None) << c.Path << ": an HTTP error status is still a complete response";
    EXPECT_EQ(QByteArray::fromStdString(stream), c.Response.Body) << c.Path;
  }
}

TEST_F(HttpCliTest, FollowsRedirectsStoringOnlyTheFinalResponse) {
  // Each hop has a body or type of its own that must not show up in the result. The relative
  // target "docs/?q=1" replaces the last segment of "/docs" and so gives "/docs/?q=1", the route
  // that follows.
  server.Route("/r1", TestResponse::Redirect(301, "/docs", "<a href=\"/moved\">one</a>", "text/html"));
  server.Route("/docs", TestResponse::Redirect(302, "docs/?q=1", "two", "image/png"));  // relative
  server.Route("/docs/?q=1", TestResponse::Redirect(307, QByteArray::fromStdString(server.Url("/final"))));
  server.Route("/final", TestResponse::Html("three").AddHeader("Last-Modified", "Mon, 21 Dec 2026 05:00:00 GMT"));
  Fetch(server.Url("/r1"));
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->Failure(), THttpFailure::None);
  EXPECT_EQ(stream, "three");
  // URL keeps what the caller asked for and FinalUrl tells where the page came from. Relative
  // links of the page need the latter as their base.
  EXPECT_EQ(client->URL, server.Url("/r1"));
  EXPECT_EQ(client->FinalUrl(), server.Url("/final"));
  EXPECT_EQ(client->ResponseHeader("last-modified"), "Mon, 21 Dec 2026 05:00:00 GMT");
  EXPECT_TRUE(client->ResponseHeaderValues("Location").empty()) << "the final response's fields only";
  // Only the final response is announced; redirects are the client's own affair.
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].Status, 200);
  EXPECT_EQ(headers[0].ContentType, "text/html");
  EXPECT_EQ(headers[0].StreamSizeAtHeader, 0u);
  const std::vector<std::string> targets = {"/r1", "/docs", "/docs/?q=1", "/final"};
  EXPECT_EQ(server.Targets(), targets);
  ExpectSingleCompletion();

  // A folder answered by a redirect to itself with a slash: the final URL is the folder.
  server.Route("/dir", TestResponse::Redirect(301, QByteArray::fromStdString(server.Url("/dir/"))));
  server.Route("/dir/", TestResponse::Html("index"));
  doneCount = 0;
  stream.clear();
  Fetch(server.Url("/dir"));
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->FinalUrl(), server.Url("/dir/"));
  EXPECT_EQ(stream, "index");
}

TEST_F(HttpCliTest, RedirectsThatMayNotBeFollowedFailTheRequest) {
  // A chain from /c0 to /c10 in which each page redirects to the next. Starting further along
  // gives a shorter chain: from /c5 there are 5 redirects to the end.
  for (int i = 0; i < 10; ++i) {
    server.Route("/c" + std::to_string(i),
                 TestResponse::Redirect(302, QByteArray("/c") + QByteArray::number(i + 1), "moved", "text/html"));
  }
  server.Route("/c10", TestResponse::Html("end"));
  server.Route("/loop", TestResponse::Redirect(302, "/loop2", "a", "text/html"));
  server.Route("/loop2", TestResponse::Redirect(301, "/loop", "b", "text/html"));
  server.Route("/gone", TestResponse::Html("not to be fetched"));
  const std::string site = server.BaseUrl() + "/";
  // The slash at the end of the prefix matters: without it a target on port 40001 would pass for a
  // site on port 4000.
  client->RedirectAllowed = [&site](const std::string& target) { return target.rfind(site, 0) == 0; };
  struct TCase {
    const char* Path;
    QByteArray Location;  // empty: the route above
    THttpFailure Failure;
    std::size_t Requests;
  };
  const THttpFailure None = THttpFailure::None;
  // Refused targets cost one request, since the policy is asked before the next hop. /c0 fails at
  // its sixth redirect, after the requests for /c0 to /c5; /c5 makes five hops and reaches /c10
  // with its sixth request. The loop ends after two requests, well before that limit, because the
  // next target was already visited.
  const std::vector<TCase> cases = {
      {"/off", "http://other.test/gone", THttpFailure::RedirectRefused, 1},
      {"/ip6", "http://[::1]/", THttpFailure::RedirectRefused, 1},
      {"/port", QByteArray::fromStdString("http://127.0.0.1:" + std::to_string(server.Port() + 1) + "/gone"),
       THttpFailure::RedirectRefused, 1},
      {"/ftp", "ftp://127.0.0.1/file", THttpFailure::RedirectRefused, 1},
      {"/file", "file:///etc/passwd", THttpFailure::RedirectRefused, 1},
      {"/mailto", "mailto:a@b.test", THttpFailure::RedirectRefused, 1},
      {"/empty", " ", THttpFailure::RedirectRefused, 1},
      {"/nohost", "http://", THttpFailure::RedirectRefused, 1},
      {"/garbage", "http://[zz::/x", THttpFailure::RedirectRefused, 1},
      {"/loop", "", THttpFailure::TooManyRedirects, 2},
      {"/c0", "", THttpFailure::TooManyRedirects, 6},  // a chain of 6
      {"/c5", "", None, 6},  // a chain of 5 is followed
  };
  for (const TCase& c : cases) {
    // An empty Location in the table means that the route was set up above. The case of an empty
    // header therefore holds a single space, which trimming turns into an empty value here.
    if (!c.Location.isEmpty()) server.Route(c.Path, TestResponse::Redirect(301, c.Location.trimmed(), "<a href=\"/gone\">x</a>", "text/html"));
    server.ClearRequests();
    headers.clear();
    stream.clear();
    doneCount = 0;
    Fetch(server.Url(c.Path));
    EXPECT_EQ(doneFailure, c.Failure) << c.Path;
    EXPECT_EQ(server.Requests().size(), c.Requests) << c.Path;
    EXPECT_EQ(server.CountRequests("/gone"), 0) << c.Path;
    if (c.Failure == None) {
      EXPECT_EQ(stream, "end");
      continue;
    }
    // A redirect that isn't followed must look like no page at all: no header is announced and
    // nothing is stored. Only the status still shows the redirect that was refused.
    EXPECT_TRUE(headers.empty()) << c.Path;
    EXPECT_EQ(stream, "") << c.Path << ": a redirect's body is never stored";
    EXPECT_GE(client->StatusCode(), 301) << c.Path;
  }
  // The limit follows LocationChangeMaxCount.
  client->LocationChangeMaxCount = 0;
  // With a limit of 0 the first redirect already fails the request, so /c10 isn't asked for
  // although it is just one hop away.
  server.ClearRequests();
  doneCount = 0;
  Fetch(server.Url("/c9"));
  EXPECT_EQ(client->Failure(), THttpFailure::TooManyRedirects);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpCliTest, WithoutAPolicyEveryHttpTargetIsFollowed) {
  // RedirectAllowed isn't set here. The target has an upper-case scheme and dot segments:
  // "/a/./b/../there" loses "./" and "b/../" and becomes "/a/there", which is both the route the
  // server sees and the final URL.
  server.Route("/away", TestResponse::Redirect(302, "HTTP://127.0.0.1:" + QByteArray::number(server.Port()) +
                                                        "/a/./b/../there", "moved", "text/html"));
  server.Route("/a/there", TestResponse::Html("there"));
  Fetch(server.Url("/away"));
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(stream, "there");
  EXPECT_EQ(client->FinalUrl(), server.Url("/a/there")) << "normal form";
}

TEST_F(HttpCliTest, AbortAtHeaderEndStoresNothingAndCompletesLater) {
  server.Route("/img", TestResponse::WithType(200, "image/png", QByteArray(5000, 'p')));
  abortAtHeader = true;
  // The abort comes from within the handler, not through AbortNow, so the guard is raised by hand.
  // The handler lowers it as its last step, after checking that Abort has only changed the state
  // and raised no completion.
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
  EXPECT_NE(doneFailure, THttpFailure::None);
  EXPECT_EQ(stream, "");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].ContentType, "image/png");
  EXPECT_EQ(states.back(), THttpState::httpReady);
  ExpectSingleCompletion();

  // Abort while a redirect is being followed: nothing of either response is stored.
  TestResponse late = TestResponse::Html("late");
  // The delay leaves a gap between the server seeing the request for /late and its answer. The
  // abort falls into that gap, after the redirect was taken and before a final header exists.
  late.DelayMs = 300;
  server.Route("/late", late);
  server.Route("/hop", TestResponse::Redirect(301, "/late", "hop-body", "text/html"));
  client->OnHeaderEnd = [this](THttpClient& sender) {
    headers.push_back({sender.StatusCode(), sender.ContentType(), stream.size()});
  };
  headers.clear();
  doneCount = 0;
  Start(server.Url("/hop"));
  ASSERT_TRUE(WaitFor([&] { return server.CountRequests("/late") == 1; }, 5000));
  AbortNow();
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 5000));
  EXPECT_EQ(client->Failure(), THttpFailure::Aborted);
  // 400 ms is longer than the 300 ms delay, so the late response had its chance to arrive. If the
  // abort had not ended the transfer, its body or header would show up by now.
  SpinFor(400);
  EXPECT_EQ(stream, "");
  EXPECT_TRUE(headers.empty());
  ExpectSingleCompletion();
}

TEST_F(HttpCliTest, AbortOfNeverEndingBodyFreezesStreamAndStaysBusyUntilCompletion) {
  server.Route("/endless", TestResponse::Endless("text/html", 200, 5));
  Start(server.Url("/endless"));
  ASSERT_TRUE(WaitFor([&] { return stream.size() >= 1000; }, 5000));
  AbortNow();
  EXPECT_EQ(client->State(), THttpState::httpAborting);
  EXPECT_EQ(doneCount, 0);
  // The size is read right after Abort and compared once the completion has come. Bytes still
  // under way in between must not be stored, since the caller may already have stopped using that
  // text.
  const std::size_t frozen = stream.size();
  client->Abort();  // a second abort changes nothing
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 5000));
  EXPECT_EQ(doneFailure, THttpFailure::Aborted);
  EXPECT_EQ(client->Failure(), THttpFailure::Aborted) << "a body cut by Abort is no truncated page";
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

TEST_F(HttpCliTest, FailuresEndInOneCompletionWithTheirReason) {
  const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
  // These responses go over a limit in different ways. One line of 65 KiB is too long, and one of
  // 10 MiB far more so. Nine lines of 30 KiB are short enough one by one but make 270 KiB
  // together.
  TestResponse hugeLine = TestResponse::Html("after the big header");
  hugeLine.AddHeader("X-Filler", QByteArray(65 * 1024, 'h'));
  TestResponse hugeCurlLine = TestResponse::Html("after the big header");
  hugeCurlLine.AddHeader("X-Filler", QByteArray(10 * 1024 * 1024, 'h'));
  TestResponse hugeHeader = TestResponse::Html("after the big headers");
  for (int i = 0; i < 9; ++i) hugeHeader.AddHeader("X-Filler-" + QByteArray::number(i), QByteArray(30 * 1024, 'h'));
  struct TCase {
    const char* Path;
    TestResponse Response;
    THttpFailure Failure;
  };
  // Reset and Truncated differ in how the connection ends, not in what arrived: both
  // Content-Length cases get 7 of 1000 announced bytes, and only an orderly close counts as
  // truncated. The chunk size "100" is hexadecimal, so that body lacks most of its 256 bytes. A
  // connection closed before a response begins counts as a reset.
  const std::vector<TCase> cases = {
      {"/reset", TestResponse::Reset(), THttpFailure::Reset},
      {"/close", TestResponse::CloseWithoutResponse(), THttpFailure::Reset},
      {"/reset-mid-body", TestResponse::RawThenReset(head + "Content-Length: 1000\r\n\r\npartial"),
       THttpFailure::Reset},
      {"/truncated", TestResponse::Raw(head + "Content-Length: 1000\r\n\r\npartial"), THttpFailure::Truncated},
      {"/chunk-cut", TestResponse::Raw(head + "Transfer-Encoding: chunked\r\n\r\n100\r\npartial"),
       THttpFailure::Truncated},
      {"/huge-line", hugeLine, THttpFailure::HeaderTooLarge},
      {"/huge-line-10mb", hugeCurlLine, THttpFailure::HeaderTooLarge},
      {"/huge-header", hugeHeader, THttpFailure::HeaderTooLarge},
      {"/garbage", TestResponse::Raw("\x01\x02 this is not HTTP at all\r\n\r\n"), THttpFailure::Other},
      {"/badstatus", TestResponse::Raw("HTTP/1.1 abc\r\n\r\n"), THttpFailure::Other},
  };
  for (const TCase& c : cases) {
    server.Route(c.Path, c.Response);
    doneCount = 0;
    // Set to None first, so that the check after the fetch proves that the completion handler
    // wrote a reason.
    doneFailure = THttpFailure::None;
    headers.clear();
    stream.clear();
    Fetch(server.Url(c.Path), 10000);
    EXPECT_EQ(doneCount, 1) << c.Path;
    EXPECT_NE(doneFailure, THttpFailure::None) << c.Path;
    EXPECT_EQ(client->Failure(), c.Failure) << c.Path << ": " << HttpFailureText(client->Failure());
    EXPECT_EQ(client->State(), THttpState::httpReady) << c.Path;
    // A header that is too large is refused as a whole, before it is announced. The other failures
    // may strike in the middle of a body, when the header and some text have already been passed
    // on, so these checks aren't made for them.
    if (c.Failure == THttpFailure::HeaderTooLarge) {
      EXPECT_TRUE(headers.empty()) << c.Path;
      EXPECT_EQ(stream, "") << c.Path;
    }
  }
  // Headers just under the caps are fine.
  TestResponse bigButFine = TestResponse::Html("fine");
  // Four lines of 60 KiB make 240 KiB. With the cases above this sets the bounds: a line may have
  // 60 KiB but not 65, and the whole header 240 KiB but not 270.
  bigButFine.AddHeader("X-Filler", QByteArray(60 * 1024, 'h'));
  for (int i = 0; i < 3; ++i) bigButFine.AddHeader("X-More-" + QByteArray::number(i), QByteArray(60 * 1024, 'h'));
  server.Route("/big-but-fine", bigButFine);
  doneCount = 0;
  stream.clear();
  Fetch(server.Url("/big-but-fine"));
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(stream, "fine");

  // TLS spoken to a plain HTTP server fails the handshake.
  server.Route("/", TestResponse::Html("plain"));
  doneCount = 0;
  stream.clear();
  std::string httpsUrl = server.Url("/");
  // Only the scheme changes, "http" to "https"; host and port stay, so the handshake reaches a
  // server that answers in plain text.
  httpsUrl.replace(0, 4, "https");
  Fetch(httpsUrl, 10000);
  EXPECT_NE(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->Failure(), THttpFailure::Tls);
  EXPECT_EQ(stream, "");
  // Nobody listening.
  const std::string closedUrl = server.Url("/x");
  server.Stop();
  doneCount = 0;
  Fetch(closedUrl, 10000);
  EXPECT_NE(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->Failure(), THttpFailure::Refused);
  ExpectSingleCompletion();
}

// A name under ".invalid" never resolves (RFC 6761); the resolver answers that without the
// network on a usual system, but a resolver that asks a DNS server anyway may take long.
TEST_F(HttpCliTest, UnknownHostFailsWithHostNotFound) {
  client->URL = "http://no-such-host.invalid/";
  // Fetch isn't used because it would report a slow resolver as a test failure. Here a missing
  // answer skips the test, after the request was aborted and given a second to complete.
  client->GetASync();
  if (!WaitFor([&] { return doneCount > 0; }, 3000)) {
    client->Abort();
    WaitFor([&] { return doneCount > 0; }, 1000);
    GTEST_SKIP() << "the resolver did not answer for a .invalid name within 3 s";
  }
  EXPECT_NE(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->Failure(), THttpFailure::HostNotFound);
  EXPECT_TRUE(client->ResponseHeaders().empty());
}

// No time-out of its own: a server that never answers holds the request until Abort (the
// engine's watchdog decides when).
TEST_F(HttpCliTest, ServerThatNeverAnswersWaitsUntilAbort) {
  TestResponse never = TestResponse::Html("too late");
  // The delay of ten minutes is far longer than the test, so only Abort can end the request. After
  // half a second the client must still be waiting for the header and have reported nothing.
  never.DelayMs = 600000;
  server.Route("/never", never);
  Start(server.Url("/never"));
  SpinFor(500);
  EXPECT_EQ(doneCount, 0);
  EXPECT_EQ(client->State(), THttpState::httpWaitingHeader);
  AbortNow();
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 2000));
  EXPECT_EQ(doneFailure, THttpFailure::Aborted);
  EXPECT_EQ(client->Failure(), THttpFailure::Aborted);
  ExpectSingleCompletion();
}

TEST_F(HttpCliTest, EndlessChunkedBodyAtFullSpeedEndsAtTheCapAsAPage) {
  TestResponse endless = TestResponse::Endless("text/html", 64 * 1024, 1);
  endless.Chunked = true;
  server.Route("/endless", endless);
  // The body has no end, so reaching the cap of 4 MiB is the only way to finish. That counts as
  // success: the part up to the cap is a usable page, with exactly MaxBodyBytes stored.
  client->MaxBodyBytes = 4u * 1024u * 1024u;
  Fetch(server.Url("/endless"), 20000);
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(client->Failure(), THttpFailure::None);
  EXPECT_EQ(stream.size(), client->MaxBodyBytes);
  // Nothing beyond the cap is kept anywhere: the stream is the only body buffer.
  EXPECT_LE(stream.capacity(), 2 * client->MaxBodyBytes);
  ExpectSingleCompletion();
}

// A header field above 100 KiB: Qt drops every header field of such a response, which then
// has no content type and no length, so its body runs until the connection closes (the crawl
// aborts it at its header: no "text" type). libcurl refuses the response: one error
// completion, no header, nothing stored.
TEST_F(HttpCliTest, ProxyThatRefusesTheCredentialsFailsWithoutABody) {
  // The test server plays the proxy and answers 407 to each request, with credentials or without.
  // The body of that answer belongs to the proxy and not to the site: its link must not reach the
  // stream, and no header is announced, or a crawl would list the login page and follow it.
  server.SetFallback([](const TestRequest&) {
    return TestResponse::WithType(407, "text/html", "<a href=\"/trap\">log in</a>")
        .AddHeader("Proxy-Authenticate", "Basic realm=\"proxy\"");
  });
  client->Proxy = "127.0.0.1";
  client->ProxyPort = std::to_string(server.Port());
  client->ProxyUsername = "user";
  client->ProxyPassword = "wrong";
  Fetch("http://site.test/page");
  EXPECT_EQ(doneFailure, THttpFailure::ProxyAuth);
  EXPECT_EQ(client->Failure(), THttpFailure::ProxyAuth);
  EXPECT_EQ(stream, "");
  EXPECT_TRUE(headers.empty());
  ExpectSingleCompletion();
}

TEST_F(HttpCliTest, UnrequestableUrlsPostAnErrorAndRequestNothing) {
  // Unusable URLs take the same path as real requests: Start still gets an id and a busy client,
  // and the error comes later as a completion with that id. The caller needs no second way to
  // handle failures. None of them may reach the server.
  for (const std::string url : {"", "not a url", "file:///etc/passwd", "ftp://127.0.0.1/", "http://",
                                "javascript:alert(1)", "mailto:a@b.test", "/relative/path", "data:text/html,hi"}) {
    doneCount = 0;
    doneFailure = THttpFailure::None;
    states.clear();
    const std::uint64_t id = Start(url);
    ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 2000)) << url;
    EXPECT_EQ(doneId, id);
    EXPECT_NE(doneFailure, THttpFailure::None) << url;
    EXPECT_EQ(states.back(), THttpState::httpReady);
  }
  EXPECT_EQ(stream, "");
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpCliTest, UrlGoesOnTheWireAsWritten) {
  server.SetFallback([](const TestRequest&) { return TestResponse::Html("ok"); });
  // Each pair is a path and the target that the server must see. Bytes outside ASCII are escaped
  // one by one with no change of character set, so the same letter gives %C3%A9 or %E9 depending
  // on how it was written. "%252F" must stay as it is: decoding it once would make it "%2F",
  // another address. The fragment isn't sent.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a%20b.html", "/a%20b.html"},
      {"/caf\xC3\xA9.html", "/caf%C3%A9.html"},  // UTF-8
      {"/caf\xE9.html", "/caf%E9.html"},         // Latin-1 byte
      {"/x/y.html?p=1&q=2", "/x/y.html?p=1&q=2"},
      {"/frag.html#part", "/frag.html"},
      // Escapes that are no unreserved characters go out as written.
      {"/x%2Fy.html?q=a%26b%3Dc%2Bd%25e", "/x%2Fy.html?q=a%26b%3Dc%2Bd%25e"},
      {"/a%3Fb%23c.html", "/a%3Fb%23c.html"},
      {"/x%252Fy.html", "/x%252Fy.html"},
      {"/%7Euser/p%41ge.html", "/~user/pAge.html"},  // unreserved: decoded by the normal form
  };
  for (const auto& [path, wire] : cases) {
    server.ClearRequests();
    doneCount = 0;
    Fetch(server.Url(path));
    ASSERT_EQ(server.Requests().size(), 1u) << path;
    EXPECT_EQ(server.Requests()[0].Target.toStdString(), wire);
  }
}

TEST_F(HttpCliTest, ProxyGetsAbsoluteTargetAndBasicCredentials) {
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
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(stream, "via proxy");
  ASSERT_FALSE(server.Requests().empty());
  const TestRequest& last = server.Requests().back();
  // A proxy gets the absolute URL as the request target, while Host still names the site and not
  // the proxy.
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

TEST_F(HttpCliTest, ProxyPortThatIsNotANumberGivesErrorCompletion) {
  client->Proxy = "127.0.0.1";
  // Two values aren't numbers, 99999 is above the highest port 65535, and 0 is no port to connect
  // to. The request must fail instead of going out directly, which the empty request list shows:
  // the URL points at the test server itself.
  for (const char* port : {"abc", "", "99999", "0"}) {
    client->ProxyPort = port;
    doneCount = 0;
    doneFailure = THttpFailure::None;
    Start(server.Url("/"));
    ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 2000)) << port;
    EXPECT_NE(doneFailure, THttpFailure::None) << port;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpCliTest, BodyBeyondMaxBodyBytesIsCutAndEndsNormally) {
  server.Route("/big", TestResponse::Html(QByteArray(20000, 'b')));
  TestResponse dripped = TestResponse::Html(QByteArray(20000, 'd'));
  dripped.DripBytes = 700;
  dripped.DripIntervalMs = 1;
  server.Route("/drip", dripped);
  // With a cap of 1000 the cut falls inside the data. Of pieces of 700 bytes the first fits whole
  // and the second only with 300 bytes, so a piece must be shortened and not dropped or kept
  // entire.
  client->MaxBodyBytes = 1000;
  for (const char* path : {"/big", "/drip"}) {
    stream.clear();
    doneCount = 0;
    doneFailure = THttpFailure::Other;
    Fetch(server.Url(path));
    EXPECT_EQ(doneFailure, THttpFailure::None) << path;
    EXPECT_EQ(stream.size(), 1000u) << path;
    ExpectSingleCompletion();
  }
  // A redirect's body is never stored and never counts; a long one is cut, and the
  // redirect is followed all the same.
  server.Route("/hop", TestResponse::Redirect(302, "/big", QByteArray(600, 'h'), "text/html"));
  server.Route("/long-hop", TestResponse::Redirect(302, "/big", QByteArray(50000, 'h'), "text/html"));
  for (const char* path : {"/hop", "/long-hop"}) {
    stream.clear();
    doneCount = 0;
    Fetch(server.Url(path));
    EXPECT_EQ(doneFailure, THttpFailure::None) << path;
    EXPECT_EQ(stream, std::string(1000, 'b')) << path;
  }
}

TEST_F(HttpCliTest, BusyClientRefusesASecondRequest) {
  TestResponse slow = TestResponse::Html("slow");
  // The delay keeps the first request running while the second is tried. The refusal is an
  // exception and not a completion, so the running request goes on, ends once and stores its body.
  slow.DelayMs = 100;
  server.Route("/slow", slow);
  Start(server.Url("/slow"));
  EXPECT_THROW(client->GetASync(), EHttpException);
  ASSERT_TRUE(WaitFor([&] { return doneCount > 0; }, 5000));
  EXPECT_EQ(stream, "slow");
  ExpectSingleCompletion();
}

TEST_F(HttpCliTest, NextRequestMayStartInsideTheCompletionHandler) {
  server.ServeSite({{"/1", "one"}, {"/2", "two"}, {"/3", "three"}});
  std::vector<std::uint64_t> ids;
  // This handler replaces the one from SetUp and starts the next request itself. After the first
  // completion ids holds one entry, so "/2" follows, then "/3"; at three entries it stops. The new
  // id must differ from the one being reported, or the two completions couldn't be told apart.
  client->OnRequestDone = [this, &ids](THttpClient& sender, std::uint64_t id, THttpFailure failure) {
    EXPECT_EQ(failure, THttpFailure::None);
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

TEST_F(HttpCliTest, DestroyingABusyClientCallsNoHandler) {
  server.Route("/endless", TestResponse::Endless());
  Start(server.Url("/endless"));
  ASSERT_TRUE(WaitFor([&] { return !stream.empty(); }, 5000));
  // Destroying the client ends its transfer silently. Neither a state change nor a completion may
  // follow, since the handlers would be given a client that no longer exists.
  const std::size_t stateCount = states.size();
  client.reset();
  SpinFor(50);
  EXPECT_EQ(doneCount, 0);
  EXPECT_EQ(states.size(), stateCount);

  // Also with a completion already posted.
  client = makeClient(pool);
  client->OnRequestDone = [this](THttpClient&, std::uint64_t, THttpFailure) { ++doneCount; };
  // A URL that can't be requested fails without any network, so its completion is soon waiting to
  // be delivered. The client is destroyed before events are handled, and the waiting completion
  // must go with it.
  client->URL = "file:///etc/passwd";
  client->GetASync();
  client.reset();
  SpinFor(20);
  EXPECT_EQ(doneCount, 0);
}

TEST_F(HttpCliTest, CompressedBodyIsStoredDecoded) {
  const QByteArray page = QByteArray("<title>Packed</title>") + QByteArray(4000, 'z');
  // qCompress puts four bytes with the length before the zlib data, and mid(4) removes them, as
  // HTTP knows no such prefix.
  TestResponse packed = TestResponse::Html(qCompress(page).mid(4));  // zlib stream = "deflate"
  packed.AddHeader("Content-Encoding", "deflate");
  server.Route("/packed", packed);
  Fetch(server.Url("/packed"));
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(QByteArray::fromStdString(stream), page);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0].Header("Accept-Encoding").contains("deflate"));
}

TEST_F(HttpCliTest, TrailerFieldsAreNoSecondHeader) {
  // The body is one chunk of 5 bytes, followed by fields after the closing chunk of size 0. Among
  // them is a second Content-Type: taking it for a header would announce the page twice and turn
  // its type into image/png.
  server.Route("/trailer", TestResponse::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                             "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"
                                             "X-Checksum: 1\r\nContent-Type: image/png\r\n\r\n"));
  Fetch(server.Url("/trailer"));
  EXPECT_EQ(doneFailure, THttpFailure::None);
  EXPECT_EQ(stream, "hello");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(client->ContentType(), "text/html");
  ExpectSingleCompletion();
}

// Starts one request on each client at once and waits until all have ended.
void FetchAllAtOnce(std::vector<std::unique_ptr<THttpClient>>& clients, const std::string& url, int& done) {
  // done is the counter that the clients' handlers raise, so it must be set back before the first
  // request starts. A failed ASSERT in this helper ends only the helper, and the calling test goes
  // on.
  done = 0;
  for (auto& client : clients) {
    client->URL = url;
    client->GetASync();
  }
  ASSERT_TRUE(WaitFor([&] { return done == static_cast<int>(clients.size()); }, 10000));
}

// Clients of one factory: they share its connections and the pool's settings.
class CurlHttpCliPool : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(server.Start());
    TestResponse slow = TestResponse::Html("slow");
    slow.DelayMs = 50;
    server.Route("/slow", slow);
    server.Route("/fast", TestResponse::Html("fast"));
    AddClients(4);
  }

  // May be called again to enlarge the pool, as one test does to get from 4 clients to 10. The
  // handlers all report to the same two fields, and each client writes to a stream of its own.
  void AddClients(int count) {
    for (int i = 0; i < count; ++i) {
      clients.push_back(makeClient(pool));
      streams.emplace_back(std::make_unique<std::string>());
      clients.back()->SetReceiveStream(streams.back().get());
      clients.back()->OnRequestDone = [this](THttpClient&, std::uint64_t, THttpFailure failure) {
        failures.push_back(failure);
        ++done;
      };
    }
  }

  TestHttpServer server;
  THttpClientFactory makeClient = CurlHttpClientFactory();
  std::shared_ptr<THttpPoolSettings> pool = std::make_shared<THttpPoolSettings>();
  std::vector<std::unique_ptr<THttpClient>> clients;
  // The strings are held by pointer because the clients keep their addresses: the vector may move
  // its elements as it grows, but the strings stay in place.
  std::vector<std::unique_ptr<std::string>> streams;
  // In the order in which requests end, which need not be the order of the clients. An index into
  // this list therefore doesn't name a client.
  std::vector<THttpFailure> failures;
  int done = 0;
};

// The clients of a factory share one pool of kept-alive connections, and its limit as the
// settings say when a request starts (the clients were made under the default limit).
TEST_F(CurlHttpCliPool, ClientsShareConnectionsWithinTheLimit) {
  pool->MaxHostConnections = 2;
  // One after the other, on different clients: one connection serves them all.
  for (int i = 0; i < 4; ++i) {
    clients[i]->URL = server.Url("/fast");
    clients[i]->GetASync();
    ASSERT_TRUE(WaitFor([&] { return done == i + 1; }, 5000));
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
  // All at once: never more than the limit of connections, and every request ends.
  FetchAllAtOnce(clients, server.Url("/slow"), done);
  // The count covers the server's whole run. The first four requests needed one connection, so the
  // four at once may add one more at most and have to take turns.
  EXPECT_LE(server.ConnectionCount(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*streams[i], "fast" + std::string("slow")) << i;
  // Four requests one after the other and four at once: failures isn't cleared in between, so all
  // 8 results are in it.
  EXPECT_EQ(std::count(failures.begin(), failures.end(), THttpFailure::None), 8);
}

// Whatever the server's connection policy, every client has its request on the wire at
// the same time: a server that closes each connection (HTTP/1.1 "Connection: close", or
// HTTP/1.0 with the body ended by the close) sees all ten at once, and every body arrives
// whole.
TEST_F(CurlHttpCliPool, EveryClientIsOnTheWireWhenTheServerClosesEachConnection) {
  AddClients(6);
  const QByteArray body = "<title>Closing</title>" + QByteArray(200000, 'c');
  TestResponse closing = TestResponse::Html(body);
  closing.CloseAfter = true;
  TestResponse http10 = TestResponse::Html(body);
  // HTTP/1.0 without a length: only the close tells where the body ends. The client must take that
  // close as a complete page here, not as a truncated one.
  http10.Http10 = true;
  http10.NoLength = true;
  TestResponse http10Dripped = http10;
  http10Dripped.DripBytes = 50000;
  http10Dripped.DripIntervalMs = 5;
  for (const auto& [path, response] : {std::pair{"/close", closing}, std::pair{"/http10", http10},
                                       std::pair{"/http10-dripped", http10Dripped}}) {
    server.Route(path, response);
    server.ClearRequests();
    // The server keeps its answers back until ten requests are in. If the client let some of them
    // wait for a free connection, the number in flight would stay below ten and the wait below
    // would run out.
    server.HoldResponses();
    // The server's count grows from one round to the next, so the number of new connections is a
    // difference. As none can be used twice here, ten requests need ten.
    const int connectionsBefore = server.ConnectionCount();
    for (auto& stream : streams) stream->clear();
    failures.clear();
    done = 0;
    for (auto& client : clients) {
      client->URL = server.Url(path);
      client->GetASync();
    }
    // A check that doesn't end the test, so the held answers are released even when it fails.
    EXPECT_TRUE(WaitFor([&] { return server.RequestsInFlight() == 10; }, 10000))
        << path << ": at most " << server.MaxRequestsInFlight() << " in flight";
    server.ReleaseResponses();
    ASSERT_TRUE(WaitFor([&] { return done == 10; }, 10000)) << path;
    EXPECT_EQ(server.MaxRequestsInFlight(), 10) << path;
    EXPECT_EQ(server.ConnectionCount() - connectionsBefore, 10) << path;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      EXPECT_EQ(failures[i], THttpFailure::None) << path;
      EXPECT_EQ(clients[i]->StatusCode(), 200) << path;
      EXPECT_EQ(streams[i]->size(), static_cast<std::size_t>(body.size())) << path << " " << i;
    }
  }
}

// A request waiting for a connection of the pool is not on the wire: SentTick stays 0, and
// the time to connect does not run, however long the wait.
TEST_F(CurlHttpCliPool, RequestWaitingForAConnectionIsNotOnTheWire) {
  std::uint32_t now = 100;
  pool->Clock = [&now] { return now; };
  pool->MaxHostConnections = 1;
  pool->ConnectTimeoutMs = 1000;
  server.Route("/held", TestResponse::Html("first"));
  server.Route("/queued", TestResponse::Html("second"));
  server.HoldResponses();
  // The only connection goes to this request. The clock stands at 100, but SentTick is still 0
  // directly after GetASync: the stamp is made when the request goes out, not when it is handed
  // over.
  clients[0]->URL = server.Url("/held");
  clients[0]->GetASync();
  EXPECT_EQ(clients[0]->SentTick(), 0u) << "not on the wire before the connection is made";
  ASSERT_TRUE(WaitFor([&] { return server.RequestsInFlight() == 1; }, 5000));
  EXPECT_EQ(clients[0]->SentTick(), 100u);

  now = 200;
  std::uint32_t queuedSentAtHeader = 0;
  // The stamp has to be read while the request runs, since it is back to 0 once the request has
  // ended. The header handler is such a moment.
  clients[1]->OnHeaderEnd = [&](THttpClient& sender) { queuedSentAtHeader = sender.SentTick(); };
  clients[1]->URL = server.Url("/queued");
  clients[1]->GetASync();
  SpinFor(2000);  // twice the time to connect, waiting for the only connection
  EXPECT_EQ(clients[1]->SentTick(), 0u);
  EXPECT_EQ(done, 0);

  now = 300;
  server.ReleaseResponses();
  ASSERT_TRUE(WaitFor([&] { return done == 2; }, 5000));
  EXPECT_EQ(failures, (std::vector<THttpFailure>{THttpFailure::None, THttpFailure::None}));
  EXPECT_EQ(*streams[1], "second");
  // The second request was handed over at 200 and got the connection at 300, after the first had
  // ended. A stamp of 200 would count the wait as time spent by the server.
  EXPECT_EQ(queuedSentAtHeader, 300u);
  EXPECT_EQ(clients[1]->SentTick(), 0u) << "no request runs";
}

// Connections stay in the pool while fewer requests run: transfers that end one by one
// down to a single one leave every connection open for the next wave (libcurl's own pool
// size follows the handles in use and closed them).
TEST_F(CurlHttpCliPool, ConnectionsOutliveAQuietMoment) {
  constexpr int count = 12;
  pool->MaxHostConnections = count;
  std::vector<std::unique_ptr<THttpClient>> wave;
  std::vector<std::string> bodies(count);
  int ended = 0;
  for (int i = 0; i < count; ++i) {
    TestResponse staggered = TestResponse::Html("s");
    // The delays run from 10 ms to 175 ms in steps of 15, so the number of running transfers falls
    // from twelve to one. That slow decline is when idle connections might be closed.
    staggered.DelayMs = 10 + 15 * i;  // the transfers end one after the other
    server.Route("/s" + std::to_string(i), staggered);
    wave.push_back(makeClient(pool));
    wave[i]->SetReceiveStream(&bodies[i]);
    wave[i]->OnRequestDone = [&](THttpClient&, std::uint64_t, THttpFailure failure) {
      EXPECT_EQ(failure, THttpFailure::None);
      ++ended;
    };
  }
  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < count; ++i) {
      wave[i]->URL = server.Url("/s" + std::to_string(i));
      wave[i]->GetASync();
    }
    ASSERT_TRUE(WaitFor([&] { return ended == round * count; }, 10000));
  }
  // Both numbers are needed. Twelve connections in total after 24 requests show that the second
  // wave opened none, and twelve still open show that its own quiet end closed none either.
  EXPECT_EQ(server.ConnectionCount(), count);
  EXPECT_EQ(server.OpenConnectionCount(), count);
}

// The whole crawl against a server that closes every connection: the engine's ten clients
// have their pages on the wire at once, and every page is listed.
TEST_F(CurlHttpCliPool, CrawlOfAClosingServerKeepsEveryClientBusy) {
  server.SetCloseEveryConnection(true);
  std::string home = "<title>Home</title>";
  // Twelve links for ten clients: each client gets a page and two wait. With the home page the
  // crawl lists 13 rows.
  for (int i = 0; i < 12; ++i) {
    const std::string path = "/p" + std::to_string(i);
    home += "<a href=\"" + path + "\">x</a>";
    server.Route(path, TestResponse::Html(QByteArray::fromStdString("<title>" + path + "</title>")));
  }
  server.RouteHandler("/", [&](const TestRequest&) {
    server.HoldResponses();  // the pages' responses wait until all ten clients are on the wire
    return TestResponse::Html(QByteArray::fromStdString(home));
  });
  TRecordingObserver observer;
  TCrawlEngine engine(observer, "");
  engine.SetClientCount(10);
  TCrawlSettings crawl;
  crawl.Rules = TSearchEngineRules::Plain();
  crawl.StartingUrl = server.Url("/");
  engine.Start(crawl, THttpSettings{});
  EXPECT_TRUE(WaitFor([&] { return server.RequestsInFlight() == 10; }, 10000))
      << "at most " << server.MaxRequestsInFlight() << " in flight";
  server.ReleaseResponses();
  ASSERT_TRUE(WaitFor([&] { return !observer.Ended.empty(); }, 10000));
  EXPECT_EQ(server.MaxRequestsInFlight(), 10);
  EXPECT_EQ(engine.Results().size(), 13u);
  EXPECT_EQ(engine.Progress().Counts.TimedOut, 0u);
}

// The engine's watchdog takes a request's age from the moment it went on the wire: one
// that waits behind a full connection limit is never timed out for the wait.
TEST_F(ScriptedCrawlTest, WatchdogCountsFromTheWireNotFromTheHandOut) {
  Engine->SetTimeoutSeconds(5);
  Pool.Hold(Url("/"));
  // The request is handed to a client but stays off the wire until SendRequest is called. Hold
  // also keeps the answer back afterwards, so only the watchdog can end it.
  Pool.WaitForConnection(Url("/"));
  Start("/");
  // A minute passes, twelve times the limit of 5 seconds, yet no completion is waiting to be
  // delivered: a request that wasn't sent has no age.
  Pool.NowMs += 60000;
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 0u);
  EXPECT_EQ(Engine->Progress().Counts.TimedOut, 0u);

  TFakeHttpClient* request = Pool.RunningRequestOf(Url("/"));
  ASSERT_NE(request, nullptr);
  request->SendRequest();
  Pool.NowMs += 5000;
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 0u);  // 5000 ms on the wire: not yet
  // The limit itself is still allowed. A request is given up at 5001 ms, when its age is above
  // 5000.
  Pool.NowMs += 1;
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 1u);
  EXPECT_EQ(Engine->Progress().Counts.TimedOut, 1u);
}

// The same for a robots.txt request: given up only once it has been on the wire too long.
TEST_F(ScriptedCrawlTest, RobotsTxtWaitingForAConnectionIsNotGivenUp) {
  const std::string robots = Url("/robots.txt");
  Pool.Hold(robots);
  Pool.WaitForConnection(robots);
  Page("/", TFakeResponse::Html("<title>Home</title>"));
  Engine->SetTimeoutSeconds(5);
  TCrawlSettings crawl;
  crawl.StartingUrl = Url("/");  // robots.txt obeyed
  Engine->Start(crawl, THttpSettings{});
  ASSERT_TRUE(Pool.Run());
  Pool.NowMs += 60000;
  // The pages of the host depend on this request, so the crawl must stay open, not end, while it
  // waits for a connection.
  Probe().Timer1Timer();
  ASSERT_TRUE(Pool.Run());
  EXPECT_TRUE(Observer.Ended.empty());

  TFakeHttpClient* request = Pool.RunningRequestOf(robots);
  ASSERT_NE(request, nullptr);
  request->SendRequest();
  // The age counts from SendRequest, so the minute before adds nothing and 5001 ms are needed once
  // more. Giving up ends the crawl with a message, and the home page isn't fetched although a page
  // is ready for it.
  Pool.NowMs += 5001;
  Probe().Timer1Timer();
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Observer.Ended.size(), 1u);
  EXPECT_EQ(Engine->RobotsMessages(),
            std::vector<std::string>{"robots.txt of http://site.test/ could not be read (timed out): nothing of this host was crawled"});
}

// The pool's settings follow the engine's: the client count is the connection limit and the
// time-out the time to connect, from construction on and at every change.
TEST_F(ScriptedCrawlTest, PoolSettingsFollowClientCountAndTimeOut) {
  ASSERT_NE(Pool.Settings, nullptr);
  EXPECT_EQ(Pool.Settings->MaxHostConnections, 10);
  EXPECT_EQ(Pool.Settings->ConnectTimeoutMs, 60000);
  // Both settings are changed after the clients' factory got its settings object. The new values
  // must show in that same object: 30 connections, and 7 seconds as 7000 ms.
  Engine->SetClientCount(30);
  Engine->SetTimeoutSeconds(7);
  EXPECT_EQ(Pool.Settings->MaxHostConnections, 30);
  EXPECT_EQ(Pool.Settings->ConnectTimeoutMs, 7000);
  Pool.NowMs = 4242;
  EXPECT_EQ(Pool.Settings->Clock(), 4242u) << "the clients time their requests by the engine's clock";
}

}  // namespace
