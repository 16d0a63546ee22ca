#pragma once
// TCurlHttpCli: one asynchronous HTTP client of the crawl's pool on libcurl's multi
// interface. The clients of one factory share one multi (TCurlMulti) and so one pool of
// kept-alive connections; HTTP/2 is used over TLS when the server offers it, and responses
// are asked for with every content coding this libcurl decodes. Redirects are followed here,
// not by curl, so that each target passes RedirectAllowed, and so that each hop carries the
// login (user, password, header fields) only at the login's origin. No cookies are kept.

#include <curl/curl.h>

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CurlMulti.h"
#include "crawl/HttpClient.h"

class TCurlHttpCli : public QObject, public THttpClient, public TCurlTransfer {
 public:
  // A header line longer than this, or a response header (all its lines) longer than
  // MaxHeaderBytes, fails the request with HeaderTooLarge.
  static constexpr std::size_t MaxHeaderLineBytes = 64u * 1024u;
  static constexpr std::size_t MaxHeaderBytes = 256u * 1024u;

  TCurlHttpCli(std::shared_ptr<TCurlMulti> multi, std::shared_ptr<const THttpPoolSettings> settings,
               QObject* owner = nullptr);
  ~TCurlHttpCli() override;

  std::uint64_t GetASync() override;
  void Abort() override;

  THttpState State() const override { return CurrentState; }
  int StatusCode() const override { return LastStatusCode; }
  const std::string& ContentType() const override { return LastContentType; }
  std::uint64_t RequestId() const override { return CurrentRequestId; }

 private:
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self);
  static int SendCallback(void* self, char* remoteIp, char* localIp, int remotePort, int localPort);
  // Each returns the bytes taken; anything short of the offered bytes ends the transfer.
  std::size_t TakeHeaderLine(std::string_view line);
  std::size_t TakeHeaderEnd(std::size_t lineSize);
  std::size_t TakeBody(const char* data, std::size_t size);
  void TransferDone(CURLcode result) override;

  void SetState(THttpState state);
  // False when the proxy settings cannot be used.
  bool ApplyProxy();
  void StartTransfer(const std::string& url);
  // The authentication, header fields and cookies of one hop to url.
  void ApplyLogin(const std::string& url);
  void BuildRequestHeaders();
  // The final response's header has been read: its fields are kept, the owner is told.
  void TakeFinalFields(long status, std::vector<THttpHeaderField> fields);
  std::size_t AnnounceFinalResponse(std::size_t lineSize);
  // After a hop that authenticated: a server that asked for Basic alone is sent it at once
  // from now on, which saves a round trip a page.
  void LearnAuthMethod();
  void ApplyTrustedCertificates();
  void StopTransfer();
  // Ends the request: the transfer stops and the completion is posted.
  void EndRequest(THttpState state, THttpFailure failure);
  void Fail(THttpFailure failure) { EndRequest(THttpState::httpClosing, failure); }
  void DeliverCompletion(std::uint64_t requestId, THttpFailure failure);

  std::shared_ptr<TCurlMulti> Multi;
  std::shared_ptr<const THttpPoolSettings> Settings;
  CURL* Easy = nullptr;
  curl_slist* RequestHeaders = nullptr;
  curl_slist* OriginRequestHeaders = nullptr;  // besides them, the login's header fields
  std::shared_ptr<const THttpLogin> RequestHeadersLogin;  // the Login they were built with
  std::string HopCookies;  // the Cookie value of the running hop (curl keeps a pointer)
  // The authentication methods offered to the origin: Basic and Digest until a response
  // shows the server asks for Basic alone, which is then sent at once.
  long AuthMethods = CURLAUTH_BASIC | CURLAUTH_DIGEST;
  bool HopAuthenticates = false;  // the running hop carries the user and password
  // A 401 of a hop that authenticates, held back while curl may answer it with the
  // credentials: the response after it is the final one; without one, it is.
  bool ChallengeHeld = false;
  std::vector<THttpHeaderField> ChallengeFields;
  std::string RequestHeadersAccept;  // the Accept value RequestHeaders were built from
  std::vector<THttpHeaderField> RequestHeadersFields;  // and the RequestFields
  // The certificate file and folder set on the handle, and libcurl's defaults to go back to.
  std::string AppliedCaFile, AppliedCaPath, DefaultCaFile, DefaultCaPath;
  THttpState CurrentState = THttpState::httpReady;
  int LastStatusCode = 0;
  std::string LastContentType;
  std::uint64_t CurrentRequestId = 0;
  std::string TransferUrl;        // of the response being received, normal form
  std::string RedirectTarget;     // set at the header end of a redirect that is followed
  bool InMulti = false;
  bool RequestRunning = false;    // between GetASync and the end of the request
  bool CompletionPending = false; // ended, completion posted but not yet delivered
  bool HeaderSeen = false;        // of the current response
  int RedirectCount = 0;
  std::size_t BodyBytes = 0;      // of the current response: stored, or skipped for a redirect
  // Of the response header being read.
  std::size_t HeaderBytes = 0;
  std::vector<THttpHeaderField> HeaderFields;
  std::vector<std::string> Visited;  // the URLs of this request's responses, for loops
};

// A factory of curl clients: those it makes share one multi, made with the first of them.
THttpClientFactory CurlHttpClientFactory();
