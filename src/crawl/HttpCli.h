#pragma once
// THttpCli: one asynchronous HTTP client of the crawl's pool, on its own QNetworkAccessManager.
// Every event reaches its handler on the thread that owns the client (the window's thread),
// with the client itself as the first argument.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

enum class THttpState {
  httpReady,
  httpNotConnected,
  httpConnected,
  httpDnsLookup,
  httpDnsLookupDone,
  httpWaitingHeader,
  httpWaitingBody,
  httpBodyReceived,
  httpWaitingProxyConnect,
  httpClosing,
  httpAborting,
};

// "httpReady", "httpNotConnected", ...
const char* HttpStateName(THttpState state);

class THttpCli : public QObject {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(THttpCli& sender)>;
  using TRequestDoneEvent = std::function<void(THttpCli& sender, std::uint64_t requestId, int errCode)>;

  explicit THttpCli(QObject* owner = nullptr);
  ~THttpCli() override;

  // Settings, read when a request starts.
  int Tag = 0;
  std::string URL;
  std::string Agent;
  std::string Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  std::string Proxy;  // empty: connect directly
  std::string ProxyPort = "80";
  std::string ProxyUsername;
  std::string ProxyPassword;
  int LocationChangeMaxCount = 5;
  // A response body is cut off (and the request ends normally) beyond this many bytes.
  std::size_t MaxBodyBytes = 32u * 1024u * 1024u;

  // Response bodies are appended here; the stream must outlive the request.
  void SetReceiveStream(std::string* stream) { ReceiveStream = stream; }

  // Starts an asynchronous GET of URL and returns at once with the request's id.
  // OnRequestDone always follows later through the event loop, also when the URL
  // could not be requested at all (errCode != 0 then).
  std::uint64_t GetASync();
  // Ends the running request at once: nothing more is written to the stream.
  // The client stays "httpAborting" until its completion has been delivered.
  void Abort();

  THttpState State() const { return CurrentState; }
  // Of the response whose header arrived last.
  int StatusCode() const { return LastStatusCode; }
  const std::string& ContentType() const { return LastContentType; }  // lower case
  std::uint64_t RequestId() const { return CurrentRequestId; }

  TNotifyEvent OnStateChange;
  TNotifyEvent OnHeaderEnd;
  TRequestDoneEvent OnRequestDone;

 private:
  // Implementation detail of the HTTP layer's author.
  void SetState(THttpState state);
  std::string* ReceiveStream = nullptr;
  THttpState CurrentState = THttpState::httpReady;
  int LastStatusCode = 0;
  std::string LastContentType;
  std::uint64_t CurrentRequestId = 0;
  std::unique_ptr<QNetworkAccessManager> Manager;
  QPointer<QNetworkReply> Reply;
};
