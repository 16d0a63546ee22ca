// The test server itself, driven over plain sockets so its faults are not blamed on the client.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "TestHttpServer.h"

namespace {

// Gives each test a listening server of its own and a plain socket client. Both ends run on the
// test's thread, so a wait has to spin the event loop for the server to answer at all.
class TestHttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(server.Start());
  }

  // Sends raw bytes on a new connection and collects what comes back until the server
  // closes or timeoutMs passes.
  QByteArray Exchange(const QByteArray& request, int timeoutMs = 3000,
                      const std::function<bool(const QByteArray&)>& enough = {}) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.Port());
    EXPECT_TRUE(WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
    socket.write(request);
    QByteArray reply;
    // The predicate does the reading as well: each poll adds what has arrived before it checks for
    // the end. A server that keeps the connection open makes this run to the timeout, which is why
    // many requests here carry "Connection: close".
    WaitFor(
        [&] {
          reply += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState || (enough && enough(reply));
        },
        timeoutMs);
    // Picks up bytes that came in after the last poll.
    reply += socket.readAll();
    return reply;
  }

  TestHttpServer server;
};

// All three requests go out in one write, so the second and third wait in the server's buffer
// until the response before them has ended. The third has no route and gets the fallback.
TEST_F(TestHttpServerTest, KeepAliveAnswersSeveralRequestsInOrderAndRecordsThem) {
  server.Route("/a", TestResponse::Html("AAA"));
  server.Route("/b?x=1", TestResponse::WithType(500, "text/plain", "B"));
  const QByteArray reply =
      Exchange("GET /a HTTP/1.1\r\nHost: h\r\nUser-Agent: UA\r\n\r\n"
               "GET /b?x=1 HTTP/1.1\r\nHost: h\r\n\r\n"
               "GET /none HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const qsizetype first = reply.indexOf("HTTP/1.1 200 OK");
  const qsizetype second = reply.indexOf("HTTP/1.1 500 ");
  const qsizetype third = reply.indexOf("HTTP/1.1 404 Not Found");
  ASSERT_GE(first, 0);
  EXPECT_GT(second, first);
  EXPECT_GT(third, second);
  // Content-Length is directly followed by the blank line because a kept-alive response adds no
  // Connection header.
  EXPECT_TRUE(reply.contains("Content-Length: 3\r\n\r\nAAA"));
  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Requests()[0].Header("user-agent"), "UA");
  EXPECT_EQ(server.Requests()[1].Target, "/b?x=1");
  EXPECT_EQ(server.Requests()[2].Order, 2);
  // The first and last request share an id, which shows that the connection was reused.
  EXPECT_EQ(server.Requests()[0].ConnectionId, server.Requests()[2].ConnectionId);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// There is no route under the full target, so the answer can come only from the second lookup, by
// path.
TEST_F(TestHttpServerTest, AbsoluteFormTargetIsRecordedAndRoutedByPath) {
  server.Route("/p", TestResponse::Html("proxied"));
  const QByteArray reply = Exchange(
      "GET http://example.test:81/p HTTP/1.1\r\nHost: example.test:81\r\n"
      "Proxy-Authorization: Basic dTpw\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(reply.endsWith("proxied"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Target, "http://example.test:81/p");
  EXPECT_EQ(server.Requests()[0].Path, "/p");
  EXPECT_EQ(server.Requests()[0].Header("Proxy-Authorization"), "Basic dTpw");
  EXPECT_EQ(server.CountRequests("/p"), 1);
}

TEST_F(TestHttpServerTest, ScriptedBehaviours) {
  TestResponse chunked = TestResponse::Html("0123456789");
  chunked.Chunked = true;
  chunked.DripBytes = 4;
  chunked.DripIntervalMs = 5;
  // Route stores a copy, so the response must be fully set up before this call.
  server.Route("/chunked", chunked);
  server.Route("/raw", TestResponse::Raw("garbage\r\n"));
  server.Route("/reset", TestResponse::Reset());
  server.Route("/close", TestResponse::CloseWithoutResponse());
  server.Route("/redir", TestResponse::Redirect(302, "/x", "moved", "text/html"));
  TestResponse huge = TestResponse::Html("ok");
  huge.AddHeader("X-Huge", QByteArray(100 * 1024, 'h'));
  server.Route("/huge", huge);

  const QByteArray c = Exchange("GET /chunked HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(c.contains("Transfer-Encoding: chunked"));
  // Ten bytes in steps of 4 make chunks of 4, 4 and 2, followed by the zero chunk that ends the
  // body.
  EXPECT_TRUE(c.endsWith("4\r\n0123\r\n4\r\n4567\r\n2\r\n89\r\n0\r\n\r\n")) << c.toStdString();

  EXPECT_EQ(Exchange("GET /raw HTTP/1.1\r\n\r\n"), "garbage\r\n");
  // Exchange returns the bytes alone, so a reset and an orderly close look the same here; both
  // checks show just that nothing was sent.
  EXPECT_EQ(Exchange("GET /reset HTTP/1.1\r\n\r\n"), "");
  EXPECT_EQ(Exchange("GET /close HTTP/1.1\r\n\r\n"), "");

  const QByteArray r = Exchange("GET /redir HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(r.startsWith("HTTP/1.1 302 Found\r\n"));
  EXPECT_TRUE(r.contains("Location: /x\r\n"));
  EXPECT_TRUE(r.endsWith("\r\n\r\nmoved"));

  const QByteArray h = Exchange("GET /huge HTTP/1.1\r\nConnection: close\r\n\r\n");
  // The padding header by itself is 102400 bytes, so a larger reply means it came through whole.
  EXPECT_GT(h.size(), 100 * 1024);
  EXPECT_TRUE(h.endsWith("ok"));
}

TEST_F(TestHttpServerTest, EndlessBodyKeepsComingAndDelayHoldsTheResponse) {
  server.Route("/endless", TestResponse::Endless("text/html", 100, 5));
  // At 100 bytes every 5 ms, 2000 bytes take about 20 pieces or 100 ms, far below the limit. Such
  // a response does not end by itself, so the size check is what ends the exchange.
  const QByteArray e = Exchange("GET /endless HTTP/1.1\r\n\r\n", 3000,
                                [](const QByteArray& got) { return got.size() > 2000; });
  EXPECT_GT(e.size(), 2000);
  EXPECT_FALSE(e.contains("Content-Length"));

  TestResponse slow = TestResponse::Html("late");
  slow.DelayMs = 150;
  server.Route("/slow", slow);
  const QByteArray s = Exchange("GET /slow HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(s.endsWith("late"));
  // Both requests are recorded, including the one whose response was cut short by the client.
  ASSERT_EQ(server.Requests().size(), 2u);
}

TEST_F(TestHttpServerTest, WaitForIsBounded) {
  EXPECT_FALSE(WaitFor([] { return false; }, 50));
  // Passes with a timeout of 0 because the predicate is asked before any waiting starts.
  EXPECT_TRUE(WaitFor([] { return true; }, 0));
}

}  // namespace
