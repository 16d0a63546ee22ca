#pragma once
// THttpCli: the HTTP client of the crawl's pool on Qt's network stack, one
// QNetworkAccessManager per client.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "crawl/HttpClient.h"

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

class THttpCli : public QObject, public THttpClient {
  Q_OBJECT

 public:
  explicit THttpCli(QObject* owner = nullptr);
  ~THttpCli() override;

  std::uint64_t GetASync() override;
  void Abort() override;

  THttpState State() const override { return CurrentState; }
  int StatusCode() const override { return LastStatusCode; }
  const std::string& ContentType() const override { return LastContentType; }
  std::uint64_t RequestId() const override { return CurrentRequestId; }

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

// The factory of the engine's default backend.
std::unique_ptr<THttpClient> MakeQtHttpClient();
