/*
 * The wrapped client holds the request's state, so most calls go straight to it; GetASync does
 * more, because the settings are made on this object and must be copied over before the request
 * starts.
 */
#pragma once
// TQtHttpClient: the QNetworkAccessManager client (THttpCli) behind THttpClient.
#include "crawl/HttpClient.h"

class TQtHttpClient : public THttpClient {
 public:
  explicit TQtHttpClient(QObject* owner = nullptr);

  void SetReceiveStream(std::string* stream) override { Inner.SetReceiveStream(stream); }
  std::uint64_t GetASync() override;
  void Abort() override { Inner.Abort(); }
  THttpState State() const override { return Inner.State(); }
  int StatusCode() const override { return Inner.StatusCode(); }
  const std::string& ContentType() const override { return Inner.ContentType(); }
  std::uint64_t RequestId() const override { return Inner.RequestId(); }

 private:
  THttpCli Inner;
};
