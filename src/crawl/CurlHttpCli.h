#pragma once
// TCurlHttpCli: one asynchronous HTTP client of the crawl's pool on libcurl's multi
// interface. All clients of a thread share one multi (TCurlMulti) and so one pool of
// kept-alive connections; HTTP/2 is used over TLS when the server offers it, and responses
// are asked for with every content coding this libcurl decodes. Redirects are followed here,
// not by curl, so that every response header reaches OnHeaderEnd. No cookies are kept.

#include <curl/curl.h>

#include <QUrl>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crawl/CurlMulti.h"
#include "crawl/HttpClient.h"

class TCurlHttpCli : public THttpClient, public TCurlTransfer {
 public:
  // errCode of a failed transfer: ErrCurlBase + libcurl's CURLcode.
  static constexpr int ErrCurlBase = 1000;
  // A response header (all its lines) longer than this fails the request.
  static constexpr std::size_t MaxHeaderBytes = 256u * 1024u;

  explicit TCurlHttpCli(QObject* owner = nullptr);
  ~TCurlHttpCli() override;

  void SetReceiveStream(std::string* stream) override { ReceiveStream = stream; }
  std::uint64_t GetASync() override;
  void Abort() override;

  THttpState State() const override { return CurrentState; }
  int StatusCode() const override { return LastStatusCode; }
  const std::string& ContentType() const override { return LastContentType; }
  std::uint64_t RequestId() const override { return CurrentRequestId; }

 private:
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self);
  // Each returns the bytes taken; anything short of the offered bytes ends the transfer.
  std::size_t TakeHeaderLine(std::string_view line);
  std::size_t TakeBody(const char* data, std::size_t size);
  void TransferDone(CURLcode result) override;

  void SetState(THttpState state);
  // False when the proxy settings cannot be used.
  bool ApplyProxy();
  void StartTransfer(const QUrl& url);
  void StopTransfer();
  // Ends the request: the transfer stops and the completion is posted.
  void EndRequest(THttpState state, int errCode);
  void DeliverCompletion(std::uint64_t requestId, int errCode);

  std::shared_ptr<TCurlMulti> Multi;
  CURL* Easy = nullptr;
  curl_slist* RequestHeaders = nullptr;
  std::string RequestHeadersAccept;  // the Accept value RequestHeaders were built from
  std::string* ReceiveStream = nullptr;
  THttpState CurrentState = THttpState::httpReady;
  int LastStatusCode = 0;
  std::string LastContentType;
  std::uint64_t CurrentRequestId = 0;
  QUrl TransferUrl;               // of the response being received (redirects change it)
  bool InMulti = false;
  bool RequestRunning = false;    // between GetASync and the end of the request
  bool CompletionPending = false; // ended, completion posted but not yet delivered
  bool HeaderSeen = false;        // of the current response
  int RedirectCount = 0;
  std::size_t BodyBytes = 0;      // written to the stream by this request
  // Of the response header being read.
  std::size_t HeaderBytes = 0;
  std::string HeaderContentType;
  std::string HeaderLocation;
  bool HeaderHasContentType = false;
};
