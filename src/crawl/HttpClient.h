#pragma once
// THttpClient: what the crawl needs of one asynchronous HTTP client of its pool, whatever
// backend does the work. Every event reaches its handler on the thread that owns the
// client, with the client itself as the first argument; OnRequestDone always arrives
// through the event loop, never inside GetASync or Abort.

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "crawl/HttpCli.h"  // THttpState, HttpStateName

class THttpClient : public QObject {
 public:
  using TNotifyEvent = std::function<void(THttpClient& sender)>;
  using TRequestDoneEvent = std::function<void(THttpClient& sender, std::uint64_t requestId, int errCode)>;

  // errCode values of OnRequestDone shared by every backend besides 0 (normal end).
  static constexpr int ErrAborted = THttpCli::ErrAborted;
  static constexpr int ErrBadProxy = THttpCli::ErrBadProxy;
  static constexpr int ErrInvalidUrl = THttpCli::ErrInvalidUrl;

  explicit THttpClient(QObject* owner = nullptr) : QObject(owner) {}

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
  virtual void SetReceiveStream(std::string* stream) = 0;
  // Starts an asynchronous GET of URL and returns at once with the request's id; throws
  // EHttpException when the client is not ready.
  virtual std::uint64_t GetASync() = 0;
  // Ends the running request at once: nothing more is written to the stream. The client
  // stays "httpAborting" until its completion has been delivered.
  virtual void Abort() = 0;

  virtual THttpState State() const = 0;
  // Of the response whose header arrived last.
  virtual int StatusCode() const = 0;
  virtual const std::string& ContentType() const = 0;  // lower case
  virtual std::uint64_t RequestId() const = 0;

  TNotifyEvent OnStateChange;
  TNotifyEvent OnHeaderEnd;
  TRequestDoneEvent OnRequestDone;
};
