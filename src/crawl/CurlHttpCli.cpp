#include "crawl/CurlHttpCli.h"

#include <QString>
#include <algorithm>

#include "crawl/HttpException.h"
#include "crawl/HttpUrl.h"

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

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void LowerAsciiInPlace(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::uint64_t NextRequestId() {
  static std::uint64_t last = 0;  // shared by all clients; only touched on the owner's thread
  return ++last;
}

}  // namespace

TCurlHttpCli::TCurlHttpCli(QObject* owner) : THttpClient(owner), Multi(TCurlMulti::Shared()) {
  Easy = curl_easy_init();
  if (Easy == nullptr) throw EHttpException("libcurl could not make a handle");
  curl_easy_setopt(Easy, CURLOPT_PRIVATE, static_cast<void*>(static_cast<TCurlTransfer*>(this)));
  curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &TCurlHttpCli::HeaderCallback);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &TCurlHttpCli::WriteCallback);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(Easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(Easy, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(Easy, CURLOPT_ACCEPT_ENCODING, "");  // every coding this libcurl decodes
  curl_easy_setopt(Easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

TCurlHttpCli::~TCurlHttpCli() {
  // No handler may run from here on, and no callback of curl may reach this object.
  OnStateChange = nullptr;
  OnHeaderEnd = nullptr;
  OnRequestDone = nullptr;
  curl_easy_setopt(Easy, CURLOPT_PRIVATE, nullptr);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, nullptr);
  Multi->Release(Easy, InMulti);
  curl_slist_free_all(RequestHeaders);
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
  RedirectCount = 0;
  BodyBytes = 0;

  const QUrl url = HttpUrlFromBytes(URL);
  if (!IsRequestableHttpUrl(url)) {
    EndRequest(THttpState::httpNotConnected, ErrInvalidUrl);
    return CurrentRequestId;
  }
  if (!ApplyProxy()) {
    EndRequest(THttpState::httpNotConnected, ErrBadProxy);
    return CurrentRequestId;
  }
  curl_easy_setopt(Easy, CURLOPT_USERAGENT, Agent.empty() ? nullptr : Agent.c_str());
  if (RequestHeaders == nullptr || RequestHeadersAccept != Accept) {
    curl_slist_free_all(RequestHeaders);
    // "Accept:" alone removes curl's own Accept header.
    RequestHeaders = curl_slist_append(nullptr, ("Accept: " + Accept).c_str());
    RequestHeadersAccept = Accept;
    curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, RequestHeaders);
  }
  RequestRunning = true;
  StartTransfer(url);
  return CurrentRequestId;
}

bool TCurlHttpCli::ApplyProxy() {
  if (Proxy.empty()) {
    curl_easy_setopt(Easy, CURLOPT_PROXY, "");  // direct, whatever the environment says
    return true;
  }
  bool portOk = false;
  const ushort port = QString::fromStdString(ProxyPort).toUShort(&portOk);
  // A scheme in the host field would let the text choose another kind of proxy.
  if (!portOk || port == 0 || Proxy.find("://") != std::string::npos) return false;
  curl_easy_setopt(Easy, CURLOPT_PROXY, Proxy.c_str());
  curl_easy_setopt(Easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(Easy, CURLOPT_PROXYPORT, static_cast<long>(port));
  curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, ProxyUsername.empty() ? nullptr : ProxyUsername.c_str());
  curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, ProxyUsername.empty() ? nullptr : ProxyPassword.c_str());
  curl_easy_setopt(Easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  return true;
}

void TCurlHttpCli::StartTransfer(const QUrl& url) {
  HeaderSeen = false;
  HeaderBytes = 0;
  HeaderContentType.clear();
  HeaderLocation.clear();
  HeaderHasContentType = false;
  TransferUrl = url;
  const QByteArray wire = url.toEncoded(QUrl::RemoveFragment);
  curl_easy_setopt(Easy, CURLOPT_URL, wire.constData());
  if (!Multi->Add(Easy)) {
    EndRequest(THttpState::httpNotConnected, ErrCurlBase + CURLE_FAILED_INIT);
    return;
  }
  InMulti = true;
  // Last: whatever the state handler does, the transfer's end still reaches us.
  SetState(THttpState::httpWaitingHeader);
}

void TCurlHttpCli::StopTransfer() {
  if (!InMulti) return;
  InMulti = false;
  Multi->Remove(Easy);
}

std::size_t TCurlHttpCli::HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
  if (self == nullptr) return 0;
  return static_cast<TCurlHttpCli*>(self)->TakeHeaderLine(std::string_view(data, size * count));
}

std::size_t TCurlHttpCli::WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
  if (self == nullptr) return 0;
  return static_cast<TCurlHttpCli*>(self)->TakeBody(data, size * count);
}

std::size_t TCurlHttpCli::TakeHeaderLine(std::string_view line) {
  if (!RequestRunning) return 0;  // aborted or ended: stop the transfer
  if (HeaderSeen) return line.size();  // trailer fields after a chunked body
  HeaderBytes += line.size();
  if (HeaderBytes > MaxHeaderBytes) return 0;
  if (line.substr(0, 5) == "HTTP/") {  // the status line of a new response
    HeaderBytes = line.size();
    HeaderContentType.clear();
    HeaderLocation.clear();
    HeaderHasContentType = false;
    return line.size();
  }
  const std::string_view content = Trimmed(line);
  if (content.empty()) {  // the end of a response header
    long status = 0;
    curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return line.size();  // interim; the real one follows
    HeaderSeen = true;
    LastStatusCode = static_cast<int>(status);
    LastContentType = HeaderContentType;
    LowerAsciiInPlace(LastContentType);
    SetState(THttpState::httpWaitingBody);
    if (OnHeaderEnd) OnHeaderEnd(*this);
    // The handler may have aborted the request; then nothing of this body is stored.
    return RequestRunning ? line.size() : 0;
  }
  if (line.front() == ' ' || line.front() == '\t') return line.size();  // a folded line
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string_view name = Trimmed(content.substr(0, colon));
  const std::string_view value = Trimmed(content.substr(colon + 1));
  if (SameNameIgnoringCase(name, "content-type")) {
    // Repeated fields are joined as one list.
    if (HeaderHasContentType) HeaderContentType += ", ";
    HeaderContentType.append(value);
    HeaderHasContentType = true;
  } else if (SameNameIgnoringCase(name, "location") && HeaderLocation.empty()) {
    HeaderLocation.assign(value);
  }
  return line.size();
}

std::size_t TCurlHttpCli::TakeBody(const char* data, std::size_t size) {
  if (!RequestRunning || !HeaderSeen) return 0;
  const std::size_t room = MaxBodyBytes > BodyBytes ? MaxBodyBytes - BodyBytes : 0;
  const std::size_t taken = std::min(room, size);
  if (ReceiveStream != nullptr) ReceiveStream->append(data, taken);
  BodyBytes += taken;
  if (BodyBytes >= MaxBodyBytes && taken > 0) {
    // The cap is reached: the page ends here, normally.
    EndRequest(THttpState::httpBodyReceived, 0);
  }
  return taken;
}

void TCurlHttpCli::TransferDone(CURLcode result) {
  StopTransfer();
  if (!RequestRunning) return;  // already ended (abort, body cap)
  if (!HeaderSeen) {
    EndRequest(THttpState::httpNotConnected,
               ErrCurlBase + (result == CURLE_OK ? CURLE_GOT_NOTHING : result));
    return;
  }
  if (result == CURLE_OK && IsRedirectStatus(LastStatusCode) && RedirectCount < LocationChangeMaxCount &&
      BodyBytes < MaxBodyBytes && !HeaderLocation.empty()) {
    const QUrl target = TransferUrl.resolved(HttpUrlFromBytes(HeaderLocation));
    if (IsRequestableHttpUrl(target)) {
      ++RedirectCount;
      StartTransfer(target);
      return;
    }
  }
  const int errCode = result == CURLE_OK ? 0 : ErrCurlBase + result;
  EndRequest(errCode == 0 ? THttpState::httpBodyReceived : THttpState::httpClosing, errCode);
}

void TCurlHttpCli::EndRequest(THttpState state, int errCode) {
  StopTransfer();
  RequestRunning = false;
  CompletionPending = true;
  const std::uint64_t requestId = CurrentRequestId;
  QMetaObject::invokeMethod(
      this, [this, requestId, errCode] { DeliverCompletion(requestId, errCode); }, Qt::QueuedConnection);
  SetState(state);
}

void TCurlHttpCli::Abort() {
  if (!RequestRunning) return;  // idle, or already ended with its completion on the way
  EndRequest(THttpState::httpAborting, ErrAborted);
}

void TCurlHttpCli::DeliverCompletion(std::uint64_t requestId, int errCode) {
  if (!CompletionPending || requestId != CurrentRequestId) return;
  CompletionPending = false;
  SetState(THttpState::httpReady);
  if (OnRequestDone) OnRequestDone(*this, requestId, errCode);
}
