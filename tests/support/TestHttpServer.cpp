/*
 * Answers HTTP requests on the loopback interface with scripted responses, all on one event loop.
 * An accepted socket is wrapped in a TConnection, which gathers bytes, cuts off one complete
 * request, records it in the server and asks the route table for a response. The end of that
 * response starts the parse of bytes already waiting, so requests sent back to back are answered
 * in turn. Server and connections share the in-flight count, the hold flag and the list of held
 * connections. A finished connection is deleted later by the event loop, so the server refers to
 * it through pointers that turn null.
 */
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

// Play falls back on this when the response has no Reason. A status outside the table still gives
// a well-formed line: 418 becomes "418 Status".
QByteArray ReasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Tests presence, not content: a header with an empty value counts, which a look at the value
// alone could not tell from an absent one.
bool HasHeaderIn(const THeaderList& headers, const QByteArray& name) {
  for (const auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The origin form of a request target: "http://h:p/a?b" -> "/a?b"; "/a" stays.
QByteArray OriginForm(const QByteArray& target) {
  if (target.startsWith('/')) return target;
  const int scheme = target.indexOf("://");
  // A target with neither a leading slash nor a scheme, such as "*", is kept as it came.
  if (scheme < 0) return target;
  const int slash = target.indexOf('/', scheme + 3);
  if (slash < 0) {
    const int query = target.indexOf('?', scheme + 3);
    return query < 0 ? QByteArray("/") : "/" + target.mid(query);
  }
  return target.mid(slash);
}

// Compared with the size of Input as long as no header end has been found, so a client that never
// ends its header cannot grow the buffer without bound.
constexpr qsizetype MaxRequestHeadBytes = 1024 * 1024;

}  // namespace

void EnsureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps references to argc and argv, so these must live as long as the
  // application object; hence static storage for all of them.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Asks pred once up front, then from a 2 ms timer inside a nested event loop, so sockets and other
// timers keep working meanwhile. The deadline is looked at after pred has said no, so a condition
// met at the last moment still counts.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  if (pred()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  QDeadlineTimer deadline(timeoutMs);
  bool result = false;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (pred()) {
      result = true;
      loop.quit();
    } else if (deadline.hasExpired()) {
      loop.quit();
    }
  });
  poll.start();
  loop.exec();
  poll.stop();
  // Objects released with deleteLater() while we waited are deleted now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // After a timeout pred is asked once more, since the deletions just made may have changed its
  // answer. A success seen in the loop stands without asking again.
  return result || pred();
}

void SpinFor(int ms) {
  QDeadlineTimer deadline(ms);
  // The limit given to WaitFor lies a second beyond the real deadline, so it is the predicate that
  // ends the wait: SpinFor(50) stops after about 50 ms, not 1050.
  WaitFor([&] { return deadline.hasExpired(); }, ms + 1000);
}

// ---------------------------------------------------------------------------------------

TestResponse TestResponse::Html(QByteArray body, int status) {
  TestResponse r;
  r.Status = status;
  r.Headers.emplaceBack("Content-Type", "text/html");
  r.Body = std::move(body);
  return r;
}

TestResponse TestResponse::WithType(int status, QByteArray contentType, QByteArray body) {
  TestResponse r;
  r.Status = status;
  if (!contentType.isEmpty()) r.Headers.emplaceBack("Content-Type", std::move(contentType));
  r.Body = std::move(body);
  return r;
}

TestResponse TestResponse::Redirect(int status, QByteArray location, QByteArray body,
                                    QByteArray contentType) {
  TestResponse r = WithType(status, std::move(contentType), std::move(body));
  r.Headers.emplaceBack("Location", std::move(location));
  return r;
}

TestResponse TestResponse::Endless(QByteArray contentType, int chunkBytes, int intervalMs) {
  // Body stays empty here, and Play then fills in a block of 'x'. A caller that sets Body
  // afterwards gets those bytes repeated instead.
  TestResponse r = WithType(200, std::move(contentType));
  r.Kind = TKind::EndlessBody;
  r.DripBytes = chunkBytes;
  r.DripIntervalMs = intervalMs;
  return r;
}

TestResponse TestResponse::RawThenReset(QByteArray bytes) {
  TestResponse r;
  r.Kind = TKind::RawThenReset;
  r.RawBytes = std::move(bytes);
  return r;
}

TestResponse TestResponse::Reset() {
  TestResponse r;
  r.Kind = TKind::Reset;
  return r;
}

TestResponse TestResponse::CloseWithoutResponse() {
  TestResponse r;
  r.Kind = TKind::CloseWithoutResponse;
  return r;
}

TestResponse TestResponse::Raw(QByteArray bytes) {
  TestResponse r;
  r.Kind = TKind::Raw;
  r.RawBytes = std::move(bytes);
  return r;
}

QByteArray TestRequest::Header(const QByteArray& name) const {
  for (const auto& h : Headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  }
  return {};
}

bool TestRequest::HasHeader(const QByteArray& name) const { return HasHeaderIn(Headers, name); }

// ---------------------------------------------------------------------------------------
// One accepted connection: parses requests in order and plays one response at a time.

class TestHttpServer::TConnection : public QObject {
 public:
  // The server owns the connection and the connection owns the socket, so deleting the connection
  // also deletes its socket.
  TConnection(TestHttpServer& server, QTcpSocket* socket, int id)
      : QObject(&server), Server(server), Socket(socket), Id(id) {
    Socket->setParent(this);
    // Header and body may go out in separate writes; without this, Nagle's algorithm and the
    // peer's delayed ACK hold every small response for some 40 ms.
    Socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(Socket, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
    connect(Socket, &QTcpSocket::disconnected, this, [this] { Finish(); });
    // An error that leaves the socket connected does not end the connection. When an error and a
    // disconnect both arrive, the second Finish does nothing.
    connect(Socket, &QTcpSocket::errorOccurred, this, [this] {
      if (Socket->state() != QAbstractSocket::ConnectedState) Finish();
    });
    // Drip is both a member and a child. Members are destroyed before the QObject base deletes its
    // children, and Drip takes itself off that list, so it is not deleted twice.
    Drip.setParent(this);
    connect(&Drip, &QTimer::timeout, this, [this] { OnDrip(); });
  }

  // Turns false in Finish, before the deferred deletion, so a connection that merely awaits
  // deletion no longer counts as open.
  bool IsOpen() const { return !Finished; }
  // Plays the response of the request taken last (after its delay).
  void Begin() {
    // A held connection may have been closed by the client before its release.
    if (Finished) return;
    if (Current.DelayMs > 0) {
      // With this as context, the timer call is dropped if the connection is deleted first. For a
      // held response the delay starts at the release, not at arrival.
      QTimer::singleShot(Current.DelayMs, this, [this] { Play(); });
    } else {
      Play();
    }
  }
  void Close() {
    if (Finished) return;
    Socket->abort();
    // abort() may already have led here through the disconnected signal; the explicit call covers
    // a socket that was no longer connected.
    Finish();
  }

 private:
  void OnReadyRead() {
    // Bytes that arrive while a response is playing just stay in Input; EndResponse comes back for
    // them.
    Input += Socket->readAll();
    ProcessInput();
  }

  // Takes the next complete request from Input when no response is playing.
  void ProcessInput() {
    // Begin may play a whole response and, through EndResponse, enter this method again before it
    // returns. The condition is therefore evaluated afresh on each round, and no state is carried
    // over.
    while (!Finished && !Responding) {
      qsizetype headEnd = Input.indexOf("\r\n\r\n");
      qsizetype sepLen = 4;
      const qsizetype lfEnd = Input.indexOf("\n\n");
      // Bare line feeds are accepted too, and the earlier of the two separators wins: "\n\n" at 20
      // and "\r\n\r\n" at 40 give headEnd 20 and sepLen 2.
      if (lfEnd >= 0 && (headEnd < 0 || lfEnd < headEnd)) {
        headEnd = lfEnd;
        sepLen = 2;
      }
      // Something that cannot start a request (a TLS hello, binary junk) is refused at once,
      // as real servers do, instead of waiting for a header end that never comes.
      qsizetype first = 0;
      while (first < Input.size() && (Input[first] == '\r' || Input[first] == '\n')) ++first;
      // Methods are expected in capitals, so "get /" is refused as well. Refused input is neither
      // recorded nor counted as in flight.
      if (first < Input.size() && (Input[first] < 'A' || Input[first] > 'Z')) {
        Socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        CloseSoon();
        return;
      }
      if (headEnd < 0) {
        if (Input.size() > MaxRequestHeadBytes) {
          Socket->write("HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n");
          CloseSoon();
        }
        return;
      }
      const QByteArray head = Input.left(headEnd);
      TestRequest request;
      if (!Parse(head, request)) {
        Socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        CloseSoon();
        return;
      }
      // A missing or non-numeric Content-Length converts to 0, which means no body.
      qsizetype bodyLen = request.Header("content-length").trimmed().toLongLong();
      if (bodyLen < 0) bodyLen = 0;
      // Nothing has been removed from Input yet, so the next readyRead parses the same head again.
      // With a head of 50 bytes, a separator of 4 and a body of 10, it takes 64 bytes to go on.
      if (Input.size() < headEnd + sepLen + bodyLen) return;  // request body still coming
      request.Body = Input.mid(headEnd + sepLen, bodyLen);
      // Removes exactly this request, so one sent right behind it now starts at the front of
      // Input.
      Input.remove(0, headEnd + sepLen + bodyLen);

      // ClearRequests does not reset this counter, so after a clear Order is no longer the index
      // into Requests().
      request.Order = Server.NextOrder++;
      request.ConnectionId = Id;
      request.ArrivalMs = Server.Clock.elapsed();
      // Recorded before the handler runs, so a handler that looks at Requests() finds its own
      // request there.
      Server.Record(request);
      CountedInFlight = true;
      Server.MaxInFlight = std::max(Server.MaxInFlight, ++Server.InFlight);
      const QByteArray connectionHeader = request.Header("connection").toLower();
      // HTTP/1.1 stays open unless told to close; other versions close unless the client asks for
      // keep-alive.
      KeepAlive = request.Version == "HTTP/1.1" ? !connectionHeader.contains("close")
                                                : connectionHeader.contains("keep-alive");
      IsHead = request.Method == "HEAD";
      const bool hold = Server.Holding;  // a handler may start holding for later requests
      Current = Server.ResponseFor(request);
      Responding = true;
      if (hold) {
        // Responding is already set, so further requests on this connection wait in Input. The
        // held request stays in the in-flight count.
        Server.HeldConnections.emplace_back(this);
        return;
      }
      Begin();
    }
  }

  // Fails when the request line is not three parts separated by single spaces, or when method or
  // target is empty. The version text is not checked.
  static bool Parse(const QByteArray& head, TestRequest& request) {
    QList<QByteArray> lines = head.split('\n');
    for (auto& line : lines) {
      if (line.endsWith('\r')) line.chop(1);
    }
    while (!lines.isEmpty() && lines.first().isEmpty()) lines.removeFirst();  // stray CRLF
    if (lines.isEmpty()) return false;
    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
    request.Method = parts[0];
    request.Target = parts[1];
    request.Path = OriginForm(parts[1]);
    request.Version = parts[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      // A line without a colon, or with nothing before it, is skipped and does not fail the
      // request.
      if (colon <= 0) continue;
      // The split is at the first colon, so "Host: h:81" keeps the value "h:81".
      request.Headers.emplaceBack(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    return true;
  }

  // Raw and aborting kinds leave through the switch and bypass the header logic; the two others
  // share the code below it.
  void Play() {
    if (Finished) return;
    using K = TestResponse::TKind;
    switch (Current.Kind) {
      case K::CloseWithoutResponse:
        CloseSoon();
        return;
      case K::Reset:
        ResetNow();
        return;
      case K::RawThenReset:
        Socket->write(Current.RawBytes);
        Socket->flush();
        // A moment for the bytes to reach the peer: a reset drops what is still unsent.
        QTimer::singleShot(50, this, [this] { ResetNow(); });
        return;
      case K::Raw:
        Socket->write(Current.RawBytes);
        CloseSoon();
        return;
      case K::EndlessBody:
      case K::Respond:
        break;
    }

    const bool endless = Current.Kind == K::EndlessBody;
    // A length header set by the test wins and is not compared with the body, so a response can
    // announce 10 bytes and send 3.
    const bool explicitLength = HasHeaderIn(Current.Headers, "Content-Length") ||
                                HasHeaderIn(Current.Headers, "Transfer-Encoding");
    UseChunks = Current.Chunked && !explicitLength;
    const bool noLength = !explicitLength && !UseChunks && (Current.NoLength || endless);
    // Without a length or chunks the client can recognise the end of the body only by the close,
    // so noLength forces it.
    CloseAtEnd = Current.CloseAfter || Current.Http10 || Server.CloseEveryConnection || !KeepAlive || noLength;

    QByteArray head = (Current.Http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + QByteArray::number(Current.Status) + ' ' +
                      (Current.Reason.isEmpty() ? ReasonFor(Current.Status) : Current.Reason) +
                      "\r\n";
    for (const auto& h : Current.Headers) head += h.first + ": " + h.second + "\r\n";
    if (!explicitLength) {
      if (UseChunks) {
        head += "Transfer-Encoding: chunked\r\n";
      } else if (!noLength) {
        // Uses Body, not Pending, so a HEAD request for a 3-byte page is told "Content-Length: 3"
        // and gets no body.
        head += "Content-Length: " + QByteArray::number(Current.Body.size()) + "\r\n";
      }
    }
    if (CloseAtEnd && !Current.Http10 && !HasHeaderIn(Current.Headers, "Connection")) head += "Connection: close\r\n";
    head += "\r\n";
    Socket->write(head);

    Pending = IsHead ? QByteArray() : Current.Body;
    if (endless) {
      if (Current.DripBytes <= 0) Current.DripBytes = 256;
      // OnDrip takes a remainder by Pending.size(), so the pattern must not be empty.
      if (Pending.isEmpty()) Pending = QByteArray(Current.DripBytes, 'x');
    }
    if (Current.DripBytes > 0 && !IsHead) {
      // The timer must start before the first OnDrip call: if the body fits in one piece, that
      // call stops the timer, and the reverse order would leave it running.
      Drip.start(Current.DripIntervalMs > 0 ? Current.DripIntervalMs : 1);
      OnDrip();
    } else {
      SendBody(Pending);
      Pending.clear();
      EndResponse();
    }
  }

  void SendBody(const QByteArray& bytes) {
    // A chunk of size zero would mark the end of a chunked body, so empty data is not sent at all.
    if (bytes.isEmpty()) return;
    if (UseChunks) {
      // Chunk sizes are hexadecimal: 26 bytes go out under "1a".
      Socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    } else {
      Socket->write(bytes);
    }
  }

  void OnDrip() {
    if (Finished) return;
    if (Current.Kind == TestResponse::TKind::EndlessBody) {
      // Repeat the body bytes forever, DripBytes at a time.
      QByteArray piece;
      // Pending is read as a ring. With "abc" and DripBytes 5, the first piece is "abcab" and
      // leaves EndlessPos at 2; the next is "cabca" and leaves it at 1.
      while (piece.size() < Current.DripBytes) {
        const qsizetype take =
            std::min<qsizetype>(Current.DripBytes - piece.size(), Pending.size() - EndlessPos);
        piece += Pending.mid(EndlessPos, take);
        EndlessPos = (EndlessPos + take) % Pending.size();
      }
      SendBody(piece);
      return;
    }
    SendBody(Pending.left(Current.DripBytes));
    Pending.remove(0, std::min<qsizetype>(Current.DripBytes, Pending.size()));
    // The response ends in the same tick as its last piece, and an empty body ends on the first
    // call.
    if (Pending.isEmpty()) {
      Drip.stop();
      EndResponse();
    }
  }

  void LeaveFlight() {
    // EndResponse and Finish both come through here. The flag lets one request lower the count
    // once, even when the connection closes right after its response.
    if (!CountedInFlight) return;
    CountedInFlight = false;
    --Server.InFlight;
  }

  void EndResponse() {
    if (UseChunks) Socket->write("0\r\n\r\n");
    LeaveFlight();
    // Must be cleared before ProcessInput, which takes no request while it is set.
    Responding = false;
    if (CloseAtEnd) {
      CloseSoon();
      return;
    }
    // The next request may already be complete in Input, and then no further readyRead would
    // announce it.
    ProcessInput();
  }

  void ResetNow() {
    if (Finished) return;
    // Linger 0 turns the close into a TCP reset.
    const qintptr fd = Socket->socketDescriptor();
    if (fd >= 0) {
      linger l{1, 0};
      ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    Close();
  }

  // Orderly close once everything written has gone out.
  void CloseSoon() {
    Responding = true;  // nothing more is read from this connection
    Drip.stop();
    Socket->disconnectFromHost();
    // With nothing left to write the socket may be unconnected at once; otherwise the disconnected
    // signal calls Finish later.
    if (Socket->state() == QAbstractSocket::UnconnectedState) Finish();
  }

  // Runs inside socket signals and under ProcessInput or Play, which still use the members after
  // it returns. So the object is only marked here and its deletion is left to the event loop.
  void Finish() {
    if (Finished) return;
    Finished = true;
    LeaveFlight();
    Drip.stop();
    deleteLater();
  }

  TestHttpServer& Server;
  QTcpSocket* Socket;
  int Id;
  // Received but not yet taken: part of a request, or several in a row.
  QByteArray Input;
  // Body bytes still to send; for an endless body, the repeating pattern, which is not used up.
  QByteArray Pending;
  qsizetype EndlessPos = 0;
  TestResponse Current;
  QTimer Drip;
  bool Responding = false;
  bool KeepAlive = true;
  bool IsHead = false;
  bool UseChunks = false;
  bool CloseAtEnd = false;
  bool Finished = false;
  bool CountedInFlight = false;  // a request of this connection is in the server's count
};

// ---------------------------------------------------------------------------------------

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent) {
  SetFallback([](const TestRequest&) {
    return TestResponse::Html("<html><head><title>Not Found</title></head><body>Not Found</body></html>",
                              404);
  });
  connect(&Listener, &QTcpServer::newConnection, this, [this] { OnNewConnection(); });
}

// Connections refer to members of the server, and as its children they would otherwise be deleted
// after those members are gone.
TestHttpServer::~TestHttpServer() { Stop(); }

bool TestHttpServer::Start() {
  // Restarts the clock even when already listening, so ArrivalMs counts from the latest Start.
  Clock.start();
  return Listener.isListening() || Listener.listen(QHostAddress::LocalHost, 0);
}

void TestHttpServer::Stop() {
  Listener.close();
  for (auto& c : Connections) {
    if (c) {
      static_cast<TConnection*>(c.data())->Close();
      // Deleted directly, so no connection outlives Stop waiting for an event loop that may not
      // run again.
      delete c.data();
    }
  }
  Connections.clear();
}

void TestHttpServer::ReleaseResponses() {
  Holding = false;
  std::vector<QPointer<QObject>> held;
  // Begin can finish a response and take the next request, whose handler may hold again and add to
  // HeldConnections. Swapping the list out first keeps this loop's iterators valid.
  held.swap(HeldConnections);
  for (const QPointer<QObject>& c : held) {
    if (c) static_cast<TConnection*>(c.data())->Begin();
  }
}

quint16 TestHttpServer::Port() const { return Listener.serverPort(); }

std::string TestHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(Port()); }

std::string TestHttpServer::BaseUrl() const { return "http://" + HostPort(); }

std::string TestHttpServer::Url(const std::string& path) const { return BaseUrl() + path; }

void TestHttpServer::Route(const QByteArray& target, TestResponse response) {
  // Each request gets its own copy, so changes Play makes to Current, such as a default DripBytes,
  // do not reach the route.
  Routes[target] = [response](const TestRequest&) { return response; };
}

void TestHttpServer::RouteHandler(const QByteArray& target, THandler handler) {
  Routes[target] = std::move(handler);
}

void TestHttpServer::ServeSite(const std::map<std::string, std::string>& pages) {
  for (const auto& [path, html] : pages) Route(path, TestResponse::Html(QByteArray::fromStdString(html)));
}

void TestHttpServer::SetFallback(THandler handler) { Fallback = std::move(handler); }

void TestHttpServer::ClearRoutes() { Routes.clear(); }

int TestHttpServer::CountRequests(const QByteArray& target) const {
  int n = 0;
  for (const auto& r : Received) {
    // A request that matches by both Target and Path still counts once.
    if (r.Target == target || r.Path == target) ++n;
  }
  return n;
}

std::vector<std::string> TestHttpServer::Targets() const {
  std::vector<std::string> out;
  out.reserve(Received.size());
  for (const auto& r : Received) out.push_back(r.Target.toStdString());
  return out;
}

int TestHttpServer::OpenConnectionCount() const {
  int n = 0;
  for (const auto& c : Connections) {
    // Entries may be null or finished, since the list is tidied only when a new connection
    // arrives.
    if (c && static_cast<const TConnection*>(c.data())->IsOpen()) ++n;
  }
  return n;
}

void TestHttpServer::OnNewConnection() {
  // One signal may stand for several waiting sockets, so the queue is emptied.
  while (QTcpSocket* socket = Listener.nextPendingConnection()) {
    auto* connection = new TConnection(*this, socket, ++NextConnectionId);
    Connections.emplace_back(connection);
  }
  // Forget connections that are gone.
  std::erase_if(Connections, [](const QPointer<QObject>& c) { return c.isNull(); });
}

TestResponse TestHttpServer::ResponseFor(const TestRequest& request) {
  auto it = Routes.find(request.Target);
  // Path keeps its query, so "/b?x=1" does not fall back to a route for "/b".
  if (it == Routes.end()) it = Routes.find(request.Path);
  if (it != Routes.end()) return it->second(request);
  return Fallback(request);
}
