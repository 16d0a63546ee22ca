#pragma once
// THttpClient: the engine's view of one asynchronous HTTP client of the crawl's pool.
// The engine owns one per slot and never sees the backend behind it. Every event reaches
// its handler on the thread that owns the client, with the client itself as the first
// argument, and OnRequestDone always arrives through the event loop, never inside the call
// that started or aborted the request.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class THttpState {
  httpReady,
  httpNotConnected,
  httpWaitingHeader,
  httpWaitingBody,
  httpBodyReceived,
  httpClosing,
  httpAborting,
};

// "httpReady", "httpNotConnected", ...
const char* HttpStateName(THttpState state);

class THttpClient {
 public:
  using TNotifyEvent = std::function<void(THttpClient& sender)>;
  using TRequestDoneEvent = std::function<void(THttpClient& sender, std::uint64_t requestId, int errCode)>;

  // errCode values of OnRequestDone besides 0 (normal end): a transfer error of the
  // backend (Qt's QNetworkReply::NetworkError numbers), or one of these.
  static constexpr int ErrAborted = 5;       // Abort()
  static constexpr int ErrBadProxy = 199;    // proxy port not a number
  static constexpr int ErrInvalidUrl = 301;  // not an http(s) URL

  THttpClient() = default;
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;
  virtual ~THttpClient() = default;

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
  virtual std::uint64_t GetASync() = 0;
  // Ends the running request at once: nothing more is written to the stream.
  // The client stays "httpAborting" until its completion has been delivered.
  virtual void Abort() = 0;

  virtual THttpState State() const = 0;
  // Of the response whose header arrived last.
  virtual int StatusCode() const = 0;
  virtual const std::string& ContentType() const = 0;  // lower case
  virtual std::uint64_t RequestId() const = 0;

  TNotifyEvent OnStateChange;
  TNotifyEvent OnHeaderEnd;
  TRequestDoneEvent OnRequestDone;

 protected:
  // A fresh id for every request, unique over all clients of the process.
  static std::uint64_t NextRequestId();

  std::string* ReceiveStream = nullptr;
};

// Makes the client of one pool slot; the engine calls it once per slot at start-up.
using THttpClientFactory = std::function<std::unique_ptr<THttpClient>()>;
