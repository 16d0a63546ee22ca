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

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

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

  // errCode values of OnRequestDone besides 0 (normal end): the QNetworkReply::NetworkError
  // of a failed transfer, or one of these.
  static constexpr int ErrAborted = 5;       // Abort() (QNetworkReply::OperationCanceledError)
  static constexpr int ErrBadProxy = 199;    // proxy port not a number (UnknownProxyError)
  static constexpr int ErrInvalidUrl = 301;  // not an http(s) URL (ProtocolUnknownError)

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
  // could not be requested at all (errCode != 0 then). Throws EHttpException when the
  // client is not ready (a request or its completion is still under way).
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
  void SetState(THttpState state);
  void StartReply(const QUrl& url);
  void OnReplyHeader();
  void OnReplyData();
  void OnReplyFinished();
  void OnProxyAuthentication(QAuthenticator* authenticator);
  // Appends what the reply has to the stream; true when the body limit has been reached.
  bool TakeBody();
  void ReleaseReply();
  // Ends the request: the reply is released and the completion is posted.
  void EndRequest(THttpState state, int errCode);
  void DeliverCompletion(std::uint64_t requestId, int errCode);

  std::string* ReceiveStream = nullptr;
  THttpState CurrentState = THttpState::httpReady;
  int LastStatusCode = 0;
  std::string LastContentType;
  std::uint64_t CurrentRequestId = 0;
  std::unique_ptr<QNetworkAccessManager> Manager;
  QPointer<QNetworkReply> Reply;
  bool RequestRunning = false;    // between GetASync and the end of the request
  bool CompletionPending = false; // ended, completion posted but not yet delivered
  bool HeaderSeen = false;        // of the current response
  bool ProxyCredentialsOffered = false;
  int RedirectCount = 0;
  std::size_t BodyBytes = 0;      // written to the stream by this request
};
