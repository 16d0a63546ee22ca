#pragma once
// TestHttpServer: a scripted HTTP/1.1 server for network tests.
//
// It listens on 127.0.0.1 on a free port and runs on the event loop of the thread that
// created it (no threads of its own), so a test must spin the event loop while the
// client under test talks to it: use WaitFor (below), never a bare sleep.
//
//   EnsureCoreApplication();               // once per test program, before any Qt object
//   TestHttpServer server;
//   ASSERT_TRUE(server.Start());
//   server.Route("/", TestResponse::Html("<title>Home</title><a href=\"/a\">a</a>"));
//   server.Route("/old", TestResponse::Redirect(301, "/"));
//   server.ServeSite({{"/a", "<title>A</title>"}, {"/b?x=1", "..."}});
//   std::string url = server.Url("/");    // "http://127.0.0.1:<port>/"
//   ... start the client ...
//   ASSERT_TRUE(WaitFor([&] { return done; }, 5000));
//   EXPECT_EQ(server.CountRequests("/a"), 1);
//   EXPECT_EQ(server.Requests()[0].Header("user-agent"), "MyAgent");
//
// Routing: the request target is looked up exactly as sent, query included ("/b?x=1").
// A request in absolute form ("http://host:port/path", as sent to a proxy) is looked up by
// its full target first and then by its path, so the server also serves as a proxy target;
// the recorded target keeps the absolute form. Unknown targets get the fallback response,
// a 404 with a small HTML body unless SetFallback changed it.
//
// Connections are kept alive (several requests per connection, answered in order) unless
// the request asks for "Connection: close", a response closes it (see TestResponse), the
// response has no length of its own, or SetCloseEveryConnection is on.
//
// Requests in flight (received, response not yet ended) are counted, with their maximum;
// HoldResponses keeps every response back until ReleaseResponses, so a test can see how
// many requests a client has on the wire at once without depending on timing.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTcpSocket;

// Creates a QCoreApplication when none exists yet (test programs using gtest_main have no
// main of their own). Safe to call many times.
void EnsureCoreApplication();

// Spins the current thread's event loop until pred() is true or timeoutMs has passed.
// Returns pred()'s last value. Checks pred every few milliseconds.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs);

// Spins the event loop for ms milliseconds.
void SpinFor(int ms);

using THeaderList = QList<QPair<QByteArray, QByteArray>>;

// What the server does with one request.
struct TestResponse {
  enum class TKind {
    Respond,               // status line, headers, body (the normal case)
    CloseWithoutResponse,  // closes the connection in an orderly way, sends nothing
    Reset,                 // aborts the connection (TCP reset), sends nothing
    Raw,                   // writes RawBytes as they are, then closes the connection
    RawThenReset,          // writes RawBytes as they are, then resets the connection
    EndlessBody,           // sends the header, then the body bytes forever (drip settings)
  };
  TKind Kind = TKind::Respond;
  int Status = 200;
  QByteArray Reason;       // empty: the usual phrase for Status
  THeaderList Headers;     // sent in this order
  QByteArray Body;
  QByteArray RawBytes;     // for TKind::Raw
  int DelayMs = 0;         // wait before anything of the response is sent
  int DripBytes = 0;       // > 0: send the body DripBytes at a time ...
  int DripIntervalMs = 10; // ... every DripIntervalMs
  // Content-Length is added unless Headers already carry Content-Length or
  // Transfer-Encoding, or Chunked / NoLength is set.
  bool Chunked = false;    // send the body with chunked transfer coding
  bool NoLength = false;   // no length at all: the body ends when the connection closes
  bool CloseAfter = false; // close the connection after this response
  bool Http10 = false;     // an HTTP/1.0 server's answer: that status line, connection closed after

  // 200 with Content-Type text/html.
  static TestResponse Html(QByteArray body, int status = 200);
  // Any status with a content type (none when contentType is empty).
  static TestResponse WithType(int status, QByteArray contentType, QByteArray body = {});
  // A redirection with Location; a body and a content type when given.
  static TestResponse Redirect(int status, QByteArray location, QByteArray body = {},
                               QByteArray contentType = {});
  // A header, then body bytes that never end (chunkBytes every intervalMs).
  static TestResponse Endless(QByteArray contentType = "text/html", int chunkBytes = 256,
                              int intervalMs = 10);
  static TestResponse Reset();
  static TestResponse CloseWithoutResponse();
  static TestResponse Raw(QByteArray bytes);
  static TestResponse RawThenReset(QByteArray bytes);

  TestResponse& AddHeader(QByteArray name, QByteArray value) {
    Headers.emplaceBack(std::move(name), std::move(value));
    return *this;
  }
};

// One request as the server received it.
struct TestRequest {
  int Order = 0;             // 0, 1, 2, ... in order of arrival over all connections
  int ConnectionId = 0;      // 1, 2, ... one per accepted connection
  qint64 ArrivalMs = 0;      // milliseconds since Start()
  QByteArray Method;         // "GET"
  QByteArray Target;         // as sent: "/a?b=1" or "http://host:port/a?b=1"
  QByteArray Path;           // origin form of Target ("/a?b=1"), also for absolute form
  QByteArray Version;        // "HTTP/1.1"
  THeaderList Headers;       // as sent, in order
  QByteArray Body;           // the request's body (by its Content-Length)
  // Value of the first header with this name (case ignored); empty when absent.
  QByteArray Header(const QByteArray& name) const;
  bool HasHeader(const QByteArray& name) const;
};

class TestHttpServer : public QObject {
  Q_OBJECT

 public:
  using THandler = std::function<TestResponse(const TestRequest&)>;

  explicit TestHttpServer(QObject* parent = nullptr);
  ~TestHttpServer() override;

  // Listens on 127.0.0.1, port 0 (a free port). False when listening failed.
  bool Start();
  void Stop();  // closes the listener and every open connection
  quint16 Port() const;
  // "http://127.0.0.1:<port>" and that followed by path.
  std::string BaseUrl() const;
  std::string Url(const std::string& path) const;
  // "127.0.0.1:<port>" (what a Host header carries).
  std::string HostPort() const;

  // Routes; a later Route for the same target replaces the earlier one.
  void Route(const QByteArray& target, TestResponse response);
  void Route(const std::string& target, TestResponse response) {
    Route(QByteArray::fromStdString(target), std::move(response));
  }
  void Route(const char* target, TestResponse response) {
    Route(QByteArray(target), std::move(response));
  }
  // A route answered by a function, for responses that change from call to call.
  void RouteHandler(const QByteArray& target, THandler handler);
  // Serves every path -> html pair as a 200 text/html page.
  void ServeSite(const std::map<std::string, std::string>& pages);
  // Response for unknown targets (default: 404 text/html "Not Found").
  void SetFallback(THandler handler);
  void ClearRoutes();

  // Every request so far, in order of arrival.
  const std::vector<TestRequest>& Requests() const { return Received; }
  // Number of requests whose Target or Path equals target.
  int CountRequests(const QByteArray& target) const;
  int CountRequests(const std::string& target) const {
    return CountRequests(QByteArray::fromStdString(target));
  }
  int CountRequests(const char* target) const { return CountRequests(QByteArray(target)); }
  // Targets in order of arrival (as sent).
  std::vector<std::string> Targets() const;
  // Also starts the maximum of requests in flight anew.
  void ClearRequests() {
    Received.clear();
    MaxInFlight = InFlight;
  }
  int ConnectionCount() const { return NextConnectionId; }  // accepted so far
  int OpenConnectionCount() const;                         // open right now

  // Every response closes its connection (and says "Connection: close").
  void SetCloseEveryConnection(bool on) { CloseEveryConnection = on; }
  // Responses of requests received from now on wait until ReleaseResponses (also when a
  // route's handler calls it: its own response is not held).
  void HoldResponses() { Holding = true; }
  // Plays the held responses (each after its DelayMs) and holds no more.
  void ReleaseResponses();
  int RequestsInFlight() const { return InFlight; }
  int MaxRequestsInFlight() const { return MaxInFlight; }

  // Same as the free function; here for convenience.
  static bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    return ::WaitFor(pred, timeoutMs);
  }

 private:
  class TConnection;
  friend class TConnection;

  void OnNewConnection();
  TestResponse ResponseFor(const TestRequest& request);
  void Record(const TestRequest& request) { Received.push_back(request); }

  QTcpServer Listener;
  QElapsedTimer Clock;
  std::map<QByteArray, THandler> Routes;
  THandler Fallback;
  std::vector<TestRequest> Received;
  std::vector<QPointer<QObject>> Connections;
  std::vector<QPointer<QObject>> HeldConnections;  // each waits to play its response
  int NextConnectionId = 0;
  int NextOrder = 0;
  bool CloseEveryConnection = false;
  bool Holding = false;
  int InFlight = 0;
  int MaxInFlight = 0;
};
