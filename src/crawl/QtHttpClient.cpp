/*
 * Carries settings into the wrapped client at each GetASync and its events back out, with this
 * object in place of the inner sender.
 */
#include "crawl/QtHttpClient.h"

TQtHttpClient::TQtHttpClient(QObject* owner) : THttpClient(owner) {
  // The outer handler is looked up when the event fires, so one assigned after construction still
  // counts.
  Inner.OnStateChange = [this](THttpCli&) {
    if (OnStateChange) OnStateChange(*this);
  };
  Inner.OnHeaderEnd = [this](THttpCli&) {
    if (OnHeaderEnd) OnHeaderEnd(*this);
  };
  Inner.OnRequestDone = [this](THttpCli&, std::uint64_t requestId, int errCode) {
    if (OnRequestDone) OnRequestDone(*this, requestId, errCode);
  };
}

std::uint64_t TQtHttpClient::GetASync() {
  Inner.Tag = Tag;
  Inner.URL = URL;
  Inner.Agent = Agent;
  Inner.Accept = Accept;
  Inner.Proxy = Proxy;
  Inner.ProxyPort = ProxyPort;
  Inner.ProxyUsername = ProxyUsername;
  Inner.ProxyPassword = ProxyPassword;
  Inner.LocationChangeMaxCount = LocationChangeMaxCount;
  Inner.MaxBodyBytes = MaxBodyBytes;
  return Inner.GetASync();
}
