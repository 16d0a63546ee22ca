#pragma once
// A scripted stand-in for the crawl's HTTP clients, so engine tests run without sockets and
// without real time. TFakeHttpPool makes the clients (its Factory() goes into the engine),
// keeps the completions they post, and answers requests from a table of pages when asked.
//
//   TFakeHttpPool pool;
//   pool.Page("http://site/", TFakeResponse::Html("<title>Home</title>"));
//   TCrawlEngine engine(observer, folder, DefaultSkipExtensionsText, pool.Services());
//   engine.Start(...);
//   pool.Run();             // answers, delivers, until nothing is left to do
//
// Like the real client, a client posts its completion instead of raising it inside
// GetASync or Abort; DeliverPosted() is the event loop that hands them out. A request is
// on the wire (SentTick) from GetASync on, unless its URL waits for a connection.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CrawlEngine.h"
#include "crawl/HttpClient.h"

struct TFakeResponse {
  int Status = 200;
  std::string ContentType = "text/html";
  std::string Body;
  // Further header fields (Content-Type comes from ContentType). A 301, 302, 303, 307 or 308
  // with a "Location" field is followed by the client as a real one does (see
  // THttpClient::RedirectAllowed); its header is not announced and its body is dropped.
  std::vector<THttpHeaderField> Headers;
  // Not None: the request ends with this failure after the header and body above.
  THttpFailure Failure = THttpFailure::None;

  static TFakeResponse Html(std::string body, int status = 200) { return {status, "text/html", std::move(body), {}, THttpFailure::None}; }
  static TFakeResponse WithType(int status, std::string type, std::string body) {
    return {status, std::move(type), std::move(body), {}, THttpFailure::None};
  }
  static TFakeResponse Redirect(std::string location, int status = 301, std::string body = {}) {
    TFakeResponse response{status, "text/html", std::move(body), {}, THttpFailure::None};
    response.Headers.emplace_back("Location", std::move(location));
    return response;
  }
  // A request that fails before any header arrives (refused, host not found, ...).
  static TFakeResponse Failed(THttpFailure failure) {
    TFakeResponse response{0, "", "", {}, THttpFailure::None};
    response.Failure = failure;
    return response;
  }
  TFakeResponse& WithHeader(std::string name, std::string value) {
    Headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

class TFakeHttpPool;

class TFakeHttpClient : public THttpClient {
 public:
  explicit TFakeHttpClient(TFakeHttpPool& pool) : Pool(&pool) {}
  ~TFakeHttpClient() override;

  std::uint64_t GetASync() override;
  void Abort() override;
  THttpState State() const override { return CurrentState; }
  int StatusCode() const override { return LastStatusCode; }
  const std::string& ContentType() const override { return LastContentType; }
  std::uint64_t RequestId() const override { return CurrentRequestId; }

  // The script of the running request; each step does nothing once the request has ended.
  // A response header of the given URL (the request's URL unless a redirect was followed).
  // announce false: a redirect's header, kept for the accessors but not raised as
  // OnHeaderEnd (a real client announces only the final response).
  void SendHeader(int status, std::string contentType, std::vector<THttpHeaderField> headers = {},
                  std::string finalUrl = {}, bool announce = true);
  void SendBody(std::string_view bytes);
  // Ends the request: whole (None), or failed for `failure`.
  void Finish(THttpFailure failure = THttpFailure::None);
  // A request that waited for a connection goes on the wire now (the pool's NowMs).
  void SendRequest();

  bool RequestRunning() const { return Running; }

 private:
  friend class TFakeHttpPool;
  void SetState(THttpState state);
  void EndRequest(THttpState state, THttpFailure failure);
  void DeliverCompletion(std::uint64_t requestId, THttpFailure failure);

  TFakeHttpPool* Pool;
  THttpState CurrentState = THttpState::httpReady;
  int LastStatusCode = 0;
  std::string LastContentType;
  std::uint64_t CurrentRequestId = 0;
  bool Running = false;
  bool CompletionPending = false;
};

class TFakeHttpPool {
 public:
  TFakeHttpPool() = default;
  TFakeHttpPool(const TFakeHttpPool&) = delete;
  TFakeHttpPool& operator=(const TFakeHttpPool&) = delete;

  // The engine's services: this pool's clients and its hand-moved clock.
  TCrawlServices Services();
  // The pool settings the clients were made with (the last client's).
  std::shared_ptr<const THttpPoolSettings> Settings;

  // The answer to requests of `url`; a URL without a page gets an empty 404.
  void Page(const std::string& url, TFakeResponse response) { Pages[url] = std::move(response); }
  // Requests of a held URL are left running until the test scripts them.
  void Hold(const std::string& url) { Held.insert(url); }
  void Release(const std::string& url) { Held.erase(url); }
  // Requests of such a URL wait for a connection (SentTick 0) until the test sends them
  // (TFakeHttpClient::SendRequest) or they are answered.
  void WaitForConnection(const std::string& url) { Unsent.insert(url); }

  // Delivers the posted completions in order (and those their handlers post); how many.
  std::size_t DeliverPosted();
  // Answers every running request that is not held and delivers, until nothing is left
  // to do. False if that did not settle within a bound (a crawl that never ends).
  bool Run();

  // The client of pool slot k (1-based, creation order), and the running request of a URL.
  TFakeHttpClient& Client(int k) { return *Clients.at(static_cast<std::size_t>(k - 1)); }
  TFakeHttpClient* RunningRequestOf(const std::string& url);
  int CountRequests(const std::string& url) const;

  // The URL of every GetASync and of every redirect followed, in order.
  std::vector<std::string> Requested;
  // NowMs at each entry of Requested.
  std::vector<std::uint32_t> RequestedAt;
  std::uint32_t NowMs = 1000;

 private:
  friend class TFakeHttpClient;
  struct TPosted {
    TFakeHttpClient* Client;
    std::uint64_t RequestId;
    THttpFailure Failure;
  };
  void Answer(TFakeHttpClient& client);
  void Forget(TFakeHttpClient& client);

  std::vector<TFakeHttpClient*> Clients;
  std::deque<TPosted> Posted;
  std::map<std::string, TFakeResponse> Pages;
  std::set<std::string> Held;
  std::set<std::string> Unsent;
};
