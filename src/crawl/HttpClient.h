#pragma once
// THttpClient: the engine's view of one asynchronous HTTP client of the crawl's pool.
// The engine owns one per slot and never sees the backend behind it. Every event reaches
// its handler on the thread that owns the client, with the client itself as the first
// argument, and OnRequestDone always arrives through the event loop, never inside the call
// that started or aborted the request. Whatever the server's connection policy (kept alive,
// closed after every response, HTTP/1.0 bodies ended by the close), every client of a pool
// can have its request on the wire at the same time, up to the pool's connection limit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/CrawlTick.h"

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

struct THttpLogin;

// Why a request ended without a whole response. None: a complete response arrived (any
// status), or its body was cut at MaxBodyBytes, which ends the page normally. The one way a
// client tells how a request ended.
enum class THttpFailure {
  None,
  Aborted,          // Abort(): by the engine (pause, watchdog, header test)
  InvalidUrl,       // not an http or https URL
  BadProxy,         // the proxy setting cannot be used
  HostNotFound,     // DNS
  Refused,          // connection refused
  TimedOut,         // a time-out of the backend itself
  Tls,              // TLS handshake or certificate
  Reset,            // connection reset or closed before the response ended
  Truncated,        // the body is shorter than the response said
  ProxyAuth,        // the proxy refused the credentials (407)
  HeaderTooLarge,   // a header line over 64 KiB or headers over 256 KiB
  RedirectRefused,  // a Location off the site, of another scheme, empty or unparsable
  TooManyRedirects, // a loop, or a chain longer than LocationChangeMaxCount
  Other,            // any other transfer error
};

// Words for a person: "connection refused", "host not found", ...
const char* HttpFailureText(THttpFailure failure);

// One header field of a response, the name as sent.
using THttpHeaderField = std::pair<std::string, std::string>;

class THttpClient {
 public:
  using TNotifyEvent = std::function<void(THttpClient& sender)>;
  // failure: why the request ended without a whole response (None: it did not), the
  // value Failure() gives from then on.
  using TRequestDoneEvent = std::function<void(THttpClient& sender, std::uint64_t requestId, THttpFailure failure)>;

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
  // Certificates of the authorities trusted for https, beside or in place of the system's:
  // a file of PEM certificates and a folder of them; empty: the built-in default. The
  // server's certificate is checked either way.
  std::string CaFile;
  std::string CaPath;
  // Redirects followed at most; one more fails the request with TooManyRedirects.
  int LocationChangeMaxCount = 5;
  // The final response's body is cut off (and the request ends normally) beyond this many
  // bytes; the backend buffers no more than a small fixed amount besides.
  std::size_t MaxBodyBytes = 32u * 1024u * 1024u;
  // Header fields sent with every request besides User-Agent and Accept (the conditional
  // ones of a re-crawl: If-None-Match, If-Modified-Since), on each redirect hop too. A field
  // whose name or value holds a CR, LF or NUL is not sent.
  std::vector<THttpHeaderField> RequestFields;
  // A site behind a login (HttpLogin.h), read at every hop of a request: its user, password
  // and header fields go only to its origin, its cookies where their own rules allow. Null:
  // none of them; no cookie is ever stored.
  std::shared_ptr<const THttpLogin> Login;

  // The final response's body is appended here (a redirect's body never is); the stream
  // must outlive the request. The client never sizes it: its owner reserves room when
  // OnHeaderEnd announces the response (ResponseHeader("Content-Length")).
  void SetReceiveStream(std::string* stream) { ReceiveStream = stream; }

  // Starts an asynchronous GET of URL and returns at once with the request's id. URL is
  // taken in normal form (TUrl, discovery/Url.h) and goes on the wire as it is written:
  // escapes such as %2F, %3F, %23 or %25 reach the server unchanged.
  // OnRequestDone always follows later through the event loop, also when the URL
  // could not be requested at all (with its failure then). Throws EHttpException when the
  // client is not ready (a request or its completion is still under way).
  // A request that waits for a free connection of the pool waits as long as it takes and
  // fails for none of that time; making a connection (name lookup, connect, TLS, proxy
  // tunnel) fails it with TimedOut after the pool's ConnectTimeoutMs.
  virtual std::uint64_t GetASync() = 0;
  // Ends the running request at once: nothing more is written to the stream.
  // The client stays "httpAborting" until its completion has been delivered.
  virtual void Abort() = 0;

  virtual THttpState State() const = 0;
  // Of the final response (the one OnHeaderEnd announced), or of the redirect that failed.
  virtual int StatusCode() const = 0;
  virtual const std::string& ContentType() const = 0;  // lower case
  virtual std::uint64_t RequestId() const = 0;

  // The URL of the final response, normal form: URL, or the target of the last redirect
  // followed. After RedirectRefused or TooManyRedirects: the URL of the redirect response
  // that was not followed.
  const std::string& FinalUrl() const { return LastFinalUrl; }
  // The header fields of that response, in the order sent (Last-Modified, X-Robots-Tag,
  // Retry-After, ...). Empty when no response header arrived.
  const std::vector<THttpHeaderField>& ResponseHeaders() const { return LastHeaders; }
  // Every value of the field `name` (letter case ignored), in the order sent.
  std::vector<std::string> ResponseHeaderValues(std::string_view name) const;
  // The first value of `name`, or empty.
  std::string ResponseHeader(std::string_view name) const;
  // Why the request that ended last failed; valid from its completion on.
  THttpFailure Failure() const { return LastFailure; }
  // The tick (the pool's Clock, never 0) at which the running request went on the wire:
  // its connection was made or reused and the request is being sent; for a redirect that
  // is followed, when the request to its target went out. 0 while it waits for a
  // connection or is being connected, and when no request runs. A watchdog takes the age
  // of a request from here, so time spent in a queue for a connection never counts.
  std::uint32_t SentTick() const { return RequestSentTick; }

  // Redirect policy. A response with status 301, 302, 303, 307 or 308 and a Location field
  // is a redirect; its target is Location resolved against the response's URL (ResolveUrl,
  // normal form). It is followed only when the target is an http or https URL that this
  // accepts (unset: every one); otherwise the request fails with RedirectRefused (also for
  // an empty or unparsable Location). A target already requested in this request, or one
  // more than LocationChangeMaxCount, fails it with TooManyRedirects.
  std::function<bool(const std::string& target)> RedirectAllowed;

  // Raised at every change of State().
  TNotifyEvent OnStateChange;
  // Raised once per request, for the final response only (never for a redirect that is
  // followed or refused), as soon as its header has been read and before any of its body
  // is written. StatusCode, ContentType, FinalUrl and the header fields are then set.
  TNotifyEvent OnHeaderEnd;
  TRequestDoneEvent OnRequestDone;

 protected:
  // A fresh id for every request, unique over all clients of the process.
  static std::uint64_t NextRequestId();

  std::string* ReceiveStream = nullptr;
  // Kept by the backend for the accessors above.
  std::string LastFinalUrl;
  std::vector<THttpHeaderField> LastHeaders;
  THttpFailure LastFailure = THttpFailure::None;
  std::uint32_t RequestSentTick = 0;
};

// What every client of one pool shares. Its owner may change it at any time: each request
// reads it as it starts.
struct THttpPoolSettings {
  // At most this many connections to one host at once, over all the clients of the pool.
  int MaxHostConnections = 10;
  // Making a connection takes at most this long (see GetASync).
  int ConnectTimeoutMs = 60000;
  // The clock of SentTick.
  TTickClock Clock = CurrentTickCount;
};

// Makes one client of a pool. The clients one factory makes share its backend's
// connections (kept alive where the server allows) and are used on the thread that made
// the first of them; each is given the pool's settings, the same for all of them.
using THttpClientFactory =
    std::function<std::unique_ptr<THttpClient>(std::shared_ptr<const THttpPoolSettings> settings)>;
