#include "crawl/CurlHttpCli.h"

#include <algorithm>
#include <charconv>

#include <ctime>

#include "crawl/HttpException.h"
#include "crawl/HttpLogin.h"
#include "discovery/Url.h"
#include "text/AsciiText.h"

namespace {

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

const std::string* FirstField(const std::vector<THttpHeaderField>& fields, std::string_view name) {
  for (const THttpHeaderField& field : fields) {
    if (EqualsAsciiNoCase(field.first, name)) return &field.second;
  }
  return nullptr;
}

// Why a transfer that curl ended with `result` failed.
THttpFailure FailureOf(CURLcode result) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST: return THttpFailure::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY: return THttpFailure::BadProxy;
    case CURLE_COULDNT_CONNECT: return THttpFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT: return THttpFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return THttpFailure::Tls;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return THttpFailure::Reset;
    case CURLE_PARTIAL_FILE: return THttpFailure::Truncated;
    default: return THttpFailure::Other;
  }
}

// curl's own cap on one header line (CURL_MAX_HTTP_HEADER, 100 KiB), met by lines that it
// will not even hand to our header callback: libcurl 7.x reports it as out of memory.
bool IsCurlHeaderCap(CURLcode result) {
#if LIBCURL_VERSION_NUM >= 0x080600
  if (result == CURLE_TOO_LARGE) return true;
#endif
  return result == CURLE_OUT_OF_MEMORY;
}

// A field that cannot end the header early or add fields of its own: a name of token
// characters, a value without CR, LF or NUL (a stored ETag is text a server sent).
bool SafeRequestField(const THttpHeaderField& field) {
  if (field.first.empty() || field.first.find_first_of(" \t:\r\n") != std::string::npos) return false;
  return field.second.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
         field.first.find('\0') == std::string::npos;
}

}  // namespace

TCurlHttpCli::TCurlHttpCli(std::shared_ptr<TCurlMulti> multi, std::shared_ptr<const THttpPoolSettings> settings,
                           QObject* owner)
    : QObject(owner), Multi(std::move(multi)), Settings(std::move(settings)) {
  if (!Multi || !Settings) throw EHttpException("a curl client needs its pool");
  Easy = curl_easy_init();
  if (Easy == nullptr) throw EHttpException("libcurl could not make a handle");
  curl_easy_setopt(Easy, CURLOPT_PRIVATE, static_cast<void*>(static_cast<TCurlTransfer*>(this)));
  curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &TCurlHttpCli::HeaderCallback);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &TCurlHttpCli::WriteCallback);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(Easy, CURLOPT_PREREQFUNCTION, &TCurlHttpCli::SendCallback);
  curl_easy_setopt(Easy, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
  // The URL is already in its normal form: sent as it is, dot segments and escapes included.
  curl_easy_setopt(Easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(Easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(Easy, CURLOPT_ACCEPT_ENCODING, "");  // every coding this libcurl decodes
  curl_easy_setopt(Easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Setting a path to NULL would switch the default off, so the defaults are kept to go back to.
  char* path = nullptr;
  if (curl_easy_getinfo(Easy, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) DefaultCaFile = path;
  path = nullptr;
  if (curl_easy_getinfo(Easy, CURLINFO_CAPATH, &path) == CURLE_OK && path != nullptr) DefaultCaPath = path;
  AppliedCaFile = DefaultCaFile;
  AppliedCaPath = DefaultCaPath;
}

TCurlHttpCli::~TCurlHttpCli() {
  // No handler may run from here on, and no callback of curl may reach this object.
  OnStateChange = nullptr;
  OnHeaderEnd = nullptr;
  OnRequestDone = nullptr;
  curl_easy_setopt(Easy, CURLOPT_PRIVATE, nullptr);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(Easy, CURLOPT_PREREQDATA, nullptr);
  Multi->Release(Easy, InMulti);
  curl_slist_free_all(RequestHeaders);
  curl_slist_free_all(OriginRequestHeaders);
}

void TCurlHttpCli::SetState(THttpState state) {
  if (state == CurrentState) return;
  CurrentState = state;
  if (OnStateChange) OnStateChange(*this);
}

std::uint64_t TCurlHttpCli::GetASync() {
  if (RequestRunning || CompletionPending || CurrentState != THttpState::httpReady) {
    throw EHttpException("HTTP client is busy");
  }
  CurrentRequestId = NextRequestId();
  LastStatusCode = 0;
  LastContentType.clear();
  LastHeaders.clear();
  LastFailure = THttpFailure::None;
  RedirectCount = 0;
  Visited.clear();

  const TUrl url = TUrl::FromText(URL);
  LastFinalUrl = url.Text();
  if (url.IsEmpty()) {
    EndRequest(THttpState::httpNotConnected, THttpFailure::InvalidUrl);
    return CurrentRequestId;
  }
  if (!ApplyProxy()) {
    EndRequest(THttpState::httpNotConnected, THttpFailure::BadProxy);
    return CurrentRequestId;
  }
  Multi->SetMaxHostConnections(Settings->MaxHostConnections);
  curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(Settings->ConnectTimeoutMs, 1)));
  curl_easy_setopt(Easy, CURLOPT_USERAGENT, Agent.empty() ? nullptr : Agent.c_str());
  ApplyTrustedCertificates();
  if (RequestHeaders == nullptr || RequestHeadersAccept != Accept || RequestHeadersFields != RequestFields ||
      RequestHeadersLogin != Login) {
    BuildRequestHeaders();
  }
  RequestRunning = true;
  StartTransfer(url.Text());
  return CurrentRequestId;
}

void TCurlHttpCli::BuildRequestHeaders() {
  curl_slist_free_all(RequestHeaders);
  curl_slist_free_all(OriginRequestHeaders);
  RequestHeaders = OriginRequestHeaders = nullptr;
  const auto build = [this](const std::vector<THttpHeaderField>* login) {
    // A field of the login's replaces one of ours of the same name.
    const auto overridden = [login](std::string_view name) {
      if (login == nullptr) return false;
      for (const THttpHeaderField& field : *login)
        if (EqualsAsciiNoCase(field.first, name)) return true;
      return false;
    };
    curl_slist* list = nullptr;
    // "Accept:" alone removes curl's own Accept header.
    if (!overridden("Accept")) list = curl_slist_append(list, ("Accept: " + Accept).c_str());
    for (const THttpHeaderField& field : RequestFields) {
      if (!SafeRequestField(field) || overridden(field.first)) continue;
      list = curl_slist_append(list, (field.first + ": " + field.second).c_str());
    }
    if (login != nullptr) {
      for (const THttpHeaderField& field : *login) {
        if (!SafeRequestField(field)) continue;
        // "Name;" sends a field with an empty value; "Name:" would remove it.
        list = curl_slist_append(list, (field.first + (field.second.empty() ? ";" : ": " + field.second)).c_str());
      }
    }
    return list;
  };
  RequestHeaders = build(nullptr);
  OriginRequestHeaders = Login && !Login->Headers.empty() ? build(&Login->Headers) : nullptr;
  RequestHeadersAccept = Accept;
  RequestHeadersFields = RequestFields;
  RequestHeadersLogin = Login;
}

void TCurlHttpCli::ApplyLogin(const std::string& url) {
  const bool atOrigin = Login && Login->SendsCredentialsTo(url);
  curl_easy_setopt(Easy, CURLOPT_HTTPHEADER,
                   atOrigin && OriginRequestHeaders != nullptr ? OriginRequestHeaders : RequestHeaders);
  HopAuthenticates = atOrigin && !Login->User.empty();
  if (HopAuthenticates) {
    curl_easy_setopt(Easy, CURLOPT_USERNAME, Login->User.c_str());
    curl_easy_setopt(Easy, CURLOPT_PASSWORD, Login->Password.c_str());
    curl_easy_setopt(Easy, CURLOPT_HTTPAUTH, AuthMethods);
  } else {
    curl_easy_setopt(Easy, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(Easy, CURLOPT_PASSWORD, nullptr);
    curl_easy_setopt(Easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  // Redirects are ours: curl's own rule for taking credentials along is never asked.
  curl_easy_setopt(Easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  HopCookies.clear();
  if (Login && Login->Cookies) HopCookies = Login->Cookies->HeaderFor(url, static_cast<std::int64_t>(std::time(nullptr)));
  curl_easy_setopt(Easy, CURLOPT_COOKIE, HopCookies.empty() ? nullptr : HopCookies.c_str());
}

void TCurlHttpCli::ApplyTrustedCertificates() {
  const std::string& file = CaFile.empty() ? DefaultCaFile : CaFile;
  if (file != AppliedCaFile) {
    curl_easy_setopt(Easy, CURLOPT_CAINFO, file.empty() ? nullptr : file.c_str());
    AppliedCaFile = file;
  }
  const std::string& folder = CaPath.empty() ? DefaultCaPath : CaPath;
  if (folder != AppliedCaPath) {
    curl_easy_setopt(Easy, CURLOPT_CAPATH, folder.empty() ? nullptr : folder.c_str());
    AppliedCaPath = folder;
  }
}

bool TCurlHttpCli::ApplyProxy() {
  if (Proxy.empty()) {
    curl_easy_setopt(Easy, CURLOPT_PROXY, "");  // direct, whatever the environment says
    return true;
  }
  unsigned port = 0;
  const char* end = ProxyPort.data() + ProxyPort.size();
  const auto [stop, error] = std::from_chars(ProxyPort.data(), end, port);
  // A scheme in the host field would let the text choose another kind of proxy.
  if (error != std::errc() || stop != end || port == 0 || port > 65535 || Proxy.find("://") != std::string::npos) {
    return false;
  }
  curl_easy_setopt(Easy, CURLOPT_PROXY, Proxy.c_str());
  curl_easy_setopt(Easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(Easy, CURLOPT_PROXYPORT, static_cast<long>(port));
  curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, ProxyUsername.empty() ? nullptr : ProxyUsername.c_str());
  curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, ProxyUsername.empty() ? nullptr : ProxyPassword.c_str());
  curl_easy_setopt(Easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  return true;
}

void TCurlHttpCli::StartTransfer(const std::string& url) {
  HeaderSeen = false;
  HeaderBytes = 0;
  HeaderFields.clear();
  RedirectTarget.clear();
  BodyBytes = 0;
  RequestSentTick = 0;
  ChallengeHeld = false;
  ChallengeFields.clear();
  TransferUrl = url;
  Visited.push_back(url);
  curl_easy_setopt(Easy, CURLOPT_URL, TransferUrl.c_str());
  ApplyLogin(TransferUrl);
  // Waiting for a connection that may multiplex pays only where HTTP/2 can be offered (over
  // TLS). Elsewhere every transfer would wait for one connection whose kind is learnt only
  // when a response keeps it open: against a server that closes each connection, or
  // answers HTTP/1.0, the clients then took turns on a single connection.
  curl_easy_setopt(Easy, CURLOPT_PIPEWAIT, TUrl::FromText(url).Scheme() == "https" ? 1L : 0L);
  if (!Multi->Add(Easy)) {
    EndRequest(THttpState::httpNotConnected, THttpFailure::Other);
    return;
  }
  InMulti = true;
  // Last: whatever the state handler does, the transfer's end still reaches us.
  SetState(THttpState::httpWaitingHeader);
}

void TCurlHttpCli::StopTransfer() {
  if (!InMulti) return;
  InMulti = false;
  Multi->Remove(Easy);  // deferred by the multi while curl is inside a callback
}

std::size_t TCurlHttpCli::HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
  if (self == nullptr) return 0;
  return static_cast<TCurlHttpCli*>(self)->TakeHeaderLine(std::string_view(data, size * count));
}

std::size_t TCurlHttpCli::WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
  if (self == nullptr) return 0;
  return static_cast<TCurlHttpCli*>(self)->TakeBody(data, size * count);
}

// Called by curl once the transfer has its connection, just before the request is sent.
int TCurlHttpCli::SendCallback(void* self, char*, char*, int, int) {
  if (self == nullptr) return CURL_PREREQFUNC_ABORT;
  auto* client = static_cast<TCurlHttpCli*>(self);
  const std::uint32_t tick = client->Settings->Clock ? client->Settings->Clock() : CurrentTickCount();
  client->RequestSentTick = tick == 0 ? 1u : tick;
  return CURL_PREREQFUNC_OK;
}

std::size_t TCurlHttpCli::TakeHeaderLine(std::string_view line) {
  if (!RequestRunning) return 0;       // aborted or ended: stop the transfer
  if (HeaderSeen) return line.size();  // trailer fields after a chunked body
  if (line.substr(0, 5) == "HTTP/") {  // the status line of a new response (also after a 1xx)
    HeaderBytes = 0;
    HeaderFields.clear();
    ChallengeHeld = false;  // curl answered the held 401 with the credentials
  }
  HeaderBytes += line.size();
  if (line.size() > MaxHeaderLineBytes || HeaderBytes > MaxHeaderBytes) {
    Fail(THttpFailure::HeaderTooLarge);
    return 0;
  }
  if (line.substr(0, 5) == "HTTP/") return line.size();
  const std::string_view content = Trimmed(line);
  if (content.empty()) return TakeHeaderEnd(line.size());
  if (line.front() == ' ' || line.front() == '\t') {  // a folded line continues the last field
    if (!HeaderFields.empty()) HeaderFields.back().second.append(" ").append(content);
    return line.size();
  }
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return line.size();
  HeaderFields.emplace_back(std::string(Trimmed(content.substr(0, colon))),
                            std::string(Trimmed(content.substr(colon + 1))));
  return line.size();
}

std::size_t TCurlHttpCli::TakeHeaderEnd(std::size_t lineSize) {
  long status = 0;
  curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return lineSize;  // interim; the real one follows
  // With more than one method offered, curl sends the credentials only in answer to a 401
  // that asks for one of them, within this transfer: that 401 is no final response yet.
  if (status == 401 && HopAuthenticates && AuthMethods != CURLAUTH_BASIC && !ChallengeHeld) {
    ChallengeHeld = true;
    ChallengeFields = std::move(HeaderFields);
    HeaderFields.clear();
    return lineSize;
  }
  TakeFinalFields(status, std::move(HeaderFields));
  HeaderFields.clear();

  if (status == 407 && !Proxy.empty()) {
    Fail(THttpFailure::ProxyAuth);
    return 0;
  }
  const std::string* location = FirstField(LastHeaders, "Location");
  if (IsRedirectStatus(status) && location != nullptr) {
    // Decided here, before any of the redirect's body: that body is never part of the page.
    // An empty reference would resolve to this very response: refused like garbage.
    const TUrl target = location->empty() ? TUrl() : ResolveUrl(TransferUrl, *location);
    if (target.IsEmpty() || (RedirectAllowed && !RedirectAllowed(target.Text()))) {
      Fail(THttpFailure::RedirectRefused);
      return 0;
    }
    if (RedirectCount >= LocationChangeMaxCount ||
        std::find(Visited.begin(), Visited.end(), target.Text()) != Visited.end()) {
      Fail(THttpFailure::TooManyRedirects);
      return 0;
    }
    RedirectTarget = target.Text();
    return lineSize;
  }
  return AnnounceFinalResponse(lineSize);
}

void TCurlHttpCli::TakeFinalFields(long status, std::vector<THttpHeaderField> fields) {
  HeaderSeen = true;
  LastStatusCode = static_cast<int>(status);
  LastFinalUrl = TransferUrl;
  LastHeaders = std::move(fields);
  LastContentType.clear();
  for (const std::string& value : ResponseHeaderValues("Content-Type")) {
    if (!LastContentType.empty()) LastContentType += ", ";  // repeated fields form one list
    LastContentType += LowerAscii(value);
  }
}

std::size_t TCurlHttpCli::AnnounceFinalResponse(std::size_t lineSize) {
  SetState(THttpState::httpWaitingBody);
  if (OnHeaderEnd) OnHeaderEnd(*this);
  // The handler may have aborted the request; then nothing of this body is stored.
  return RequestRunning ? lineSize : 0;
}

std::size_t TCurlHttpCli::TakeBody(const char* data, std::size_t size) {
  if (ChallengeHeld) return size;  // the body of a 401 that curl answers: not the page
  if (!RequestRunning || !HeaderSeen) return 0;
  if (!RedirectTarget.empty()) {
    // A redirect's body is read (so its connection stays usable) and dropped; one that
    // goes on too long ends its transfer, and the redirect is followed all the same.
    BodyBytes += size;
    return BodyBytes > MaxBodyBytes ? 0 : size;
  }
  const std::size_t room = MaxBodyBytes > BodyBytes ? MaxBodyBytes - BodyBytes : 0;
  const std::size_t taken = std::min(room, size);
  if (ReceiveStream != nullptr) ReceiveStream->append(data, taken);
  BodyBytes += taken;
  if (BodyBytes >= MaxBodyBytes && taken > 0) {
    // The cap is reached: the page ends here, normally.
    EndRequest(THttpState::httpBodyReceived, THttpFailure::None);
  }
  return taken;
}

void TCurlHttpCli::TransferDone(CURLcode result) {
  StopTransfer();
  if (!RequestRunning) return;  // already ended (abort, body cap, a failure found in a callback)
  if (HopAuthenticates) LearnAuthMethod();
  if (ChallengeHeld && result == CURLE_OK) {
    // curl did not answer the 401 (wrong credentials, or none of our methods was asked
    // for): it is the final response, without its body.
    ChallengeHeld = false;
    TakeFinalFields(401, std::move(ChallengeFields));
    ChallengeFields.clear();
    if (AnnounceFinalResponse(1) == 0 || !RequestRunning) return;
    EndRequest(THttpState::httpBodyReceived, THttpFailure::None);
    return;
  }
  if (!RedirectTarget.empty()) {
    ++RedirectCount;
    const std::string target = std::move(RedirectTarget);
    StartTransfer(target);
    return;
  }
  if (result == CURLE_OK && HeaderSeen) {
    EndRequest(THttpState::httpBodyReceived, THttpFailure::None);
    return;
  }
  if (result == CURLE_OK) result = CURLE_GOT_NOTHING;
  if (!HeaderSeen && IsCurlHeaderCap(result)) {
    Fail(THttpFailure::HeaderTooLarge);
    return;
  }
  long connectCode = 0;
  curl_easy_getinfo(Easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (connectCode == 407) {  // the proxy refused the tunnel for want of credentials
    Fail(THttpFailure::ProxyAuth);
    return;
  }
  Fail(FailureOf(result));
}

void TCurlHttpCli::LearnAuthMethod() {
  long offered = 0;
  if (curl_easy_getinfo(Easy, CURLINFO_HTTPAUTH_AVAIL, &offered) == CURLE_OK && offered == CURLAUTH_BASIC)
    AuthMethods = CURLAUTH_BASIC;
}

void TCurlHttpCli::EndRequest(THttpState state, THttpFailure failure) {
  StopTransfer();
  RequestRunning = false;
  CompletionPending = true;
  LastFailure = failure;
  RequestSentTick = 0;
  RedirectTarget.clear();
  const std::uint64_t requestId = CurrentRequestId;
  QMetaObject::invokeMethod(
      this, [this, requestId, failure] { DeliverCompletion(requestId, failure); }, Qt::QueuedConnection);
  SetState(state);
}

void TCurlHttpCli::Abort() {
  if (!RequestRunning) return;  // idle, or already ended with its completion on the way
  EndRequest(THttpState::httpAborting, THttpFailure::Aborted);
}

void TCurlHttpCli::DeliverCompletion(std::uint64_t requestId, THttpFailure failure) {
  if (!CompletionPending || requestId != CurrentRequestId) return;
  CompletionPending = false;
  SetState(THttpState::httpReady);
  if (OnRequestDone) OnRequestDone(*this, requestId, failure);
}

THttpClientFactory CurlHttpClientFactory() {
  // Made with the first client, on the thread that will drive it.
  auto multi = std::make_shared<std::shared_ptr<TCurlMulti>>();
  return [multi](std::shared_ptr<const THttpPoolSettings> settings) -> std::unique_ptr<THttpClient> {
    if (!*multi) *multi = std::make_shared<TCurlMulti>();
    return std::make_unique<TCurlHttpCli>(*multi, std::move(settings));
  };
}
