/*
 * Runs one GET at a time on Qt's network stack and reports its progress through the state, header
 * and completion handlers. GetASync checks the settings and starts a reply, whose signals then
 * lead through header, body and finish; a followed redirect starts a fresh reply within the same
 * request. A request ends in EndRequest, which drops the reply and queues DeliverCompletion,
 * unless the client is destroyed first. Handlers may call back into the client, so RequestRunning
 * has to be checked again after they ran and before Reply is used.
 */
#include "crawl/HttpCli.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "crawl/HttpException.h"
#include "crawl/HttpNoCookieJar.h"
#include "crawl/HttpUrl.h"
#include "text/AsciiText.h"

// The client's own error codes are Qt's numbers for the same failures.
static_assert(THttpClient::ErrAborted == QNetworkReply::OperationCanceledError);
static_assert(THttpClient::ErrBadProxy == QNetworkReply::UnknownProxyError);
static_assert(THttpClient::ErrInvalidUrl == QNetworkReply::ProtocolUnknownError);

namespace {

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A reply that failed only in Qt's eyes (an HTTP error status such as 404 or 500, or an
// authentication request nobody answered) still delivered a complete response.
bool IsHttpStatusError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

}  // namespace

THttpCli::THttpCli(QObject* owner) : QObject(owner), Manager(std::make_unique<QNetworkAccessManager>()) {
  // The manager takes ownership of the jar, so nothing here frees it.
  Manager->setCookieJar(new THttpNoCookieJar(Manager.get()));
  Manager->setCache(nullptr);
  Manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  Manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  connect(Manager.get(), &QNetworkAccessManager::proxyAuthenticationRequired, this,
          [this](const QNetworkProxy&, QAuthenticator* authenticator) { OnProxyAuthentication(authenticator); });
}

THttpCli::~THttpCli() {
  // No handler may run from here on, whatever the reply does while it is torn down.
  OnStateChange = nullptr;
  OnHeaderEnd = nullptr;
  OnRequestDone = nullptr;
  if (Reply) {
    QNetworkReply* reply = Reply;
    Reply = nullptr;
    // Disconnecting first keeps the finished() raised by abort() from re-entering this object. The
    // reply is deleted directly and before the manager, which is its parent.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    delete reply;
  }
  Manager.reset();
}

void THttpCli::SetState(THttpState state) {
  if (state == CurrentState) return;
  // Stored before the handler runs, so State() already gives the new value inside it.
  CurrentState = state;
  if (OnStateChange) OnStateChange(*this);
}

std::uint64_t THttpCli::GetASync() {
  if (RequestRunning || CompletionPending || CurrentState != THttpState::httpReady) {
    throw EHttpException("HTTP client is busy");
  }
  CurrentRequestId = NextRequestId();
  LastStatusCode = 0;
  LastContentType.clear();
  LastFinalUrl = URL;
  LastHeaders.clear();
  LastFailure = THttpFailure::None;
  RedirectCount = 0;
  BodyBytes = 0;

  const QUrl url = HttpUrlFromBytes(URL);
  // A URL that cannot be requested still takes the normal ending: OnStateChange runs inside this
  // call, before the caller has the id, while the completion is queued and arrives after the
  // return.
  if (!IsRequestableHttpUrl(url)) {
    EndRequest(THttpState::httpNotConnected, ErrInvalidUrl);
    return CurrentRequestId;
  }
  if (Proxy.empty()) {
    Manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  } else {
    bool portOk = false;
    // toUShort fails on text that is no number and on values above 65535, such as "70000"; "0"
    // does parse, so it is refused by its own test.
    const ushort port = QString::fromStdString(ProxyPort).toUShort(&portOk);
    if (!portOk || port == 0) {
      EndRequest(THttpState::httpNotConnected, ErrBadProxy);
      return CurrentRequestId;
    }
    Manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(Proxy), port,
                                    QString::fromStdString(ProxyUsername),
                                    QString::fromStdString(ProxyPassword)));
  }
  // Must precede StartReply: a state handler run from there may call Abort, which does nothing
  // while RequestRunning is false.
  RequestRunning = true;
  StartReply(url);
  return CurrentRequestId;
}

void THttpCli::StartReply(const QUrl& url) {
  // Both flags belong to a single response, so each redirect hop waits for its own header and may
  // offer the proxy credentials anew.
  HeaderSeen = false;
  ProxyCredentialsOffered = false;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  if (!Agent.empty()) request.setRawHeader("User-Agent", QByteArray::fromStdString(Agent));
  if (!Accept.empty()) request.setRawHeader("Accept", QByteArray::fromStdString(Accept));

  QNetworkReply* reply = Manager->get(request);
  Reply = reply;
  // Each handler compares the reply it was connected for with Reply, so a late signal of a reply
  // already replaced or released is ignored.
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    if (reply == Reply && !HeaderSeen) OnReplyHeader();
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    if (reply == Reply) OnReplyData();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    if (reply == Reply) OnReplyFinished();
  });
  // Last: whatever the state handler does, the reply's end still reaches us.
  SetState(THttpState::httpWaitingHeader);
}

void THttpCli::OnReplyHeader() {
  const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;  // no response header yet
  // Set before the handlers below run, so a further metaDataChanged does not announce the same
  // header twice.
  HeaderSeen = true;
  LastStatusCode = status.toInt();
  LastContentType = LowerAscii(Reply->rawHeader("Content-Type").toStdString());
  LastFinalUrl = Reply->url().toEncoded().toStdString();
  LastHeaders.clear();
  for (const auto& [name, value] : Reply->rawHeaderPairs()) LastHeaders.emplace_back(name.toStdString(), value.toStdString());
  SetState(THttpState::httpWaitingBody);
  if (OnHeaderEnd) OnHeaderEnd(*this);
  // The handler may have aborted the request; then nothing of this body is stored.
}

void THttpCli::OnReplyData() {
  if (!HeaderSeen) {
    OnReplyHeader();
    // If a handler aborted the request, Reply is null by now and TakeBody would dereference it.
    if (!RequestRunning || !HeaderSeen) return;
  }
  if (TakeBody()) EndRequest(THttpState::httpBodyReceived, 0);
}

bool THttpCli::TakeBody() {
  while (Reply->bytesAvailable() > 0) {
    // With a limit of 1000 bytes and 900 counted, room is 100 and at most 100 bytes are read, so
    // the stream never gets more than the limit. Larger amounts are read in pieces of up to 1 MiB.
    const std::size_t room = MaxBodyBytes > BodyBytes ? MaxBodyBytes - BodyBytes : 0;
    if (room == 0) return true;
    const QByteArray data = Reply->read(static_cast<qint64>(std::min<std::size_t>(room, 1u << 20)));
    // A read that yields nothing while bytes are reported would otherwise loop forever.
    if (data.isEmpty()) break;
    if (ReceiveStream != nullptr) ReceiveStream->append(data.constData(), static_cast<std::size_t>(data.size()));
    BodyBytes += static_cast<std::size_t>(data.size());
  }
  // A finished reply that fills the limit exactly gives false here, which leaves the ending to
  // OnReplyFinished.
  return BodyBytes >= MaxBodyBytes && !Reply->isFinished();
}

void THttpCli::OnReplyFinished() {
  if (!HeaderSeen) {
    OnReplyHeader();
    if (!RequestRunning) return;
  }
  const QNetworkReply::NetworkError error = Reply->error();
  if (!HeaderSeen) {
    EndRequest(THttpState::httpNotConnected,
               error == QNetworkReply::NoError ? static_cast<int>(QNetworkReply::UnknownNetworkError)
                                               : static_cast<int>(error));
    return;
  }
  // Collects what arrived after the last readyRead. The result does not matter, as the reply is
  // over anyway.
  TakeBody();
  // A 404 comes from Qt as ContentNotFoundError (203), which IsHttpStatusError accepts, so it
  // counts as a complete response with code 0. A refused connection (1) keeps its code.
  const int errCode = (error == QNetworkReply::NoError || IsHttpStatusError(error)) ? 0 : static_cast<int>(error);
  if (errCode == 0 && IsRedirectStatus(LastStatusCode) && RedirectCount < LocationChangeMaxCount &&
      BodyBytes < MaxBodyBytes) {
    const QByteArray location = Reply->rawHeader("Location");
    if (!location.isEmpty()) {
      const QUrl target = Reply->url().resolved(HttpUrlFromBytes(location.toStdString()));
      if (IsRequestableHttpUrl(target) &&
          (!RedirectAllowed || RedirectAllowed(target.toEncoded().toStdString()))) {
        ++RedirectCount;
        // Only the reply is exchanged. RequestRunning and the request id stay as they are, and no
        // completion is posted for the hop.
        ReleaseReply();
        StartReply(target);
        return;
      }
    }
  }
  EndRequest(errCode == 0 ? THttpState::httpBodyReceived : THttpState::httpClosing, errCode);
}

void THttpCli::OnProxyAuthentication(QAuthenticator* authenticator) {
  // Offer the configured credentials once per response; a proxy that refuses them ends the
  // request with an error instead of a loop.
  if (ProxyCredentialsOffered || ProxyUsername.empty()) return;
  ProxyCredentialsOffered = true;
  authenticator->setUser(QString::fromStdString(ProxyUsername));
  authenticator->setPassword(QString::fromStdString(ProxyPassword));
}

void THttpCli::ReleaseReply() {
  if (!Reply) return;
  QNetworkReply* reply = Reply;
  Reply = nullptr;
  // Qt emits finished() inside abort(); no handler of ours may see it.
  disconnect(reply, nullptr, this, nullptr);
  if (!reply->isFinished()) reply->abort();
  // This can run inside a signal of the same reply, so deleting it at once would destroy the
  // sender while it is still emitting.
  reply->deleteLater();
}

namespace {

// A coarse reading of Qt's error numbers; the crawl only counts and words them.
THttpFailure FailureOf(int errCode) {
  // The static_asserts above make the client's codes equal to Qt's, so a cancellation or an
  // unknown protocol reported by Qt itself lands in the first cases too. A second case label for
  // those Qt values would not compile.
  switch (errCode) {
    case 0: return THttpFailure::None;
    case THttpClient::ErrAborted: return THttpFailure::Aborted;
    case THttpClient::ErrInvalidUrl: return THttpFailure::InvalidUrl;
    case THttpClient::ErrBadProxy: return THttpFailure::BadProxy;
    case QNetworkReply::ConnectionRefusedError: return THttpFailure::Refused;
    case QNetworkReply::HostNotFoundError: return THttpFailure::HostNotFound;
    case QNetworkReply::TimeoutError: return THttpFailure::TimedOut;
    case QNetworkReply::SslHandshakeFailedError: return THttpFailure::Tls;
    case QNetworkReply::RemoteHostClosedError: return THttpFailure::Reset;
    case QNetworkReply::ProxyAuthenticationRequiredError: return THttpFailure::ProxyAuth;
    default: return THttpFailure::Other;
  }
}

}  // namespace

void THttpCli::EndRequest(THttpState state, int errCode) {
  // The order matters: the failure, the flags and the queued completion are all in place before
  // SetState raises the handler. A GetASync called from that handler therefore throws, and an
  // Abort does nothing, so no second completion is posted.
  LastFailure = FailureOf(errCode);
  ReleaseReply();
  RequestRunning = false;
  CompletionPending = true;
  const std::uint64_t requestId = CurrentRequestId;
  // Queued even when the request fails at once, so OnRequestDone never runs inside GetASync or
  // Abort. Qt drops the call if this object is destroyed first.
  QMetaObject::invokeMethod(
      this, [this, requestId, errCode] { DeliverCompletion(requestId, errCode); }, Qt::QueuedConnection);
  SetState(state);
}

void THttpCli::Abort() {
  if (!RequestRunning) return;  // idle, or already ended with its completion on the way
  EndRequest(THttpState::httpAborting, ErrAborted);
}

void THttpCli::DeliverCompletion(std::uint64_t requestId, int errCode) {
  if (!CompletionPending || requestId != CurrentRequestId) return;
  // Cleared before the state becomes httpReady, so a handler may already start the next request.
  // OnRequestDone gets the saved requestId because CurrentRequestId may then belong to that new
  // request.
  CompletionPending = false;
  SetState(THttpState::httpReady);
  if (OnRequestDone) OnRequestDone(*this, requestId, errCode);
}

std::unique_ptr<THttpClient> MakeQtHttpClient() { return std::make_unique<THttpCli>(); }
