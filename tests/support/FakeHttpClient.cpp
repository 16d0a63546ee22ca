/*
 * Takes scripted requests through the states and callbacks of an HTTP client, on the test's own
 * thread. GetASync starts a request and notes it in the pool, Answer plays header, body and end
 * from the page table, and EndRequest queues the completion. DeliverPosted later hands it back to
 * the client, which becomes ready and calls OnRequestDone. Run repeats answering and delivering
 * until a round does neither. Clients and pool point at each other without ownership, so the pool
 * must outlive its clients.
 */
#include "FakeHttpClient.h"

#include <algorithm>
#include <memory>

#include "crawl/HttpException.h"
#include "discovery/Url.h"

TFakeHttpClient::~TFakeHttpClient() {
  if (Pool != nullptr) Pool->Forget(*this);
}

// The state is stored before the handler runs, so a handler that asks State() sees the new one.
// Setting the same state again raises nothing.
void TFakeHttpClient::SetState(THttpState state) {
  if (state == CurrentState) return;
  CurrentState = state;
  if (OnStateChange) OnStateChange(*this);
}

std::uint64_t TFakeHttpClient::GetASync() {
  // A request that has ended still blocks the next one until its completion is delivered: GetASync
  // straight after Abort throws.
  if (Running || CompletionPending || CurrentState != THttpState::httpReady) {
    throw EHttpException("HTTP client is busy");
  }
  CurrentRequestId = NextRequestId();
  LastStatusCode = 0;
  LastContentType.clear();
  LastFinalUrl = URL;
  LastHeaders.clear();
  LastFailure = THttpFailure::None;
  Running = true;
  Pool->Requested.push_back(URL);
  Pool->RequestedAt.push_back(Pool->NowMs);
  RequestSentTick = 0;
  // Running must already be true here, or SendRequest would do nothing and the tick would stay 0,
  // which means still waiting for a connection.
  if (!Pool->Unsent.contains(URL)) SendRequest();
  SetState(THttpState::httpWaitingHeader);
  return CurrentRequestId;
}

void TFakeHttpClient::SendRequest() {
  // A tick of 0 means not sent, so a clock standing at 0 is noted as 1.
  if (Running) RequestSentTick = Pool->NowMs == 0 ? 1u : Pool->NowMs;
}

void TFakeHttpClient::SendHeader(int status, std::string contentType, std::vector<THttpHeaderField> headers,
                                 std::string finalUrl, bool announce) {
  if (!Running) return;
  LastStatusCode = status;
  if (!finalUrl.empty()) LastFinalUrl = std::move(finalUrl);
  LastHeaders = std::move(headers);
  // Copied into the headers first, because the next line moves the string away.
  if (!contentType.empty()) LastHeaders.emplace_back("Content-Type", contentType);
  LastContentType = std::move(contentType);
  if (!announce) return;
  SetState(THttpState::httpWaitingBody);
  // The handler may abort the request. SendBody and Finish then find it no longer running and do
  // nothing.
  if (OnHeaderEnd) OnHeaderEnd(*this);
}

void TFakeHttpClient::SendBody(std::string_view bytes) {
  if (!Running) return;
  if (ReceiveStream != nullptr) ReceiveStream->append(bytes);
}

void TFakeHttpClient::Finish(THttpFailure failure) {
  if (!Running) return;
  EndRequest(failure == THttpFailure::None ? THttpState::httpBodyReceived : THttpState::httpClosing, failure);
}

void TFakeHttpClient::Abort() {
  if (!Running) return;
  EndRequest(THttpState::httpAborting, THttpFailure::Aborted);
}

// Everything is settled and the completion queued before SetState, whose handler therefore sees a
// request that has ended.
void TFakeHttpClient::EndRequest(THttpState state, THttpFailure failure) {
  Running = false;
  CompletionPending = true;
  LastFailure = failure;
  RequestSentTick = 0;
  Pool->Posted.push_back({this, CurrentRequestId, failure});
  SetState(state);
}

void TFakeHttpClient::DeliverCompletion(std::uint64_t requestId, THttpFailure failure) {
  // Only the completion still awaited, with the id of the current request, gets through.
  if (!CompletionPending || requestId != CurrentRequestId) return;
  CompletionPending = false;
  // Ready before OnRequestDone is called, so that its handler can start the next request on this
  // client at once.
  SetState(THttpState::httpReady);
  if (OnRequestDone) OnRequestDone(*this, requestId, failure);
}

TCrawlServices TFakeHttpPool::Services() {
  TCrawlServices services;
  services.MakeClient = [this](std::shared_ptr<const THttpPoolSettings> settings) {
    Settings = std::move(settings);
    auto client = std::make_unique<TFakeHttpClient>(*this);
    // The caller will own the client; the pool keeps a plain pointer, taken before the move below
    // empties the variable.
    Clients.push_back(client.get());
    return std::unique_ptr<THttpClient>(std::move(client));
  };
  services.Clock = [this] { return NowMs; };
  // Read at once: the pool delivers every event itself, so nothing may wait for another thread.
  services.MakeReader = MakeInlinePageReader;
  return services;
}

void TFakeHttpPool::Forget(TFakeHttpClient& client) {
  Clients.erase(std::remove(Clients.begin(), Clients.end(), &client), Clients.end());
  // Completions still queued for the client go too, or DeliverPosted would call an object that no
  // longer exists.
  std::erase_if(Posted, [&](const TPosted& posted) { return posted.Client == &client; });
}

std::size_t TFakeHttpPool::DeliverPosted() {
  std::size_t count = 0;
  while (!Posted.empty()) {
    // Copied and removed before the call, since the handler may queue further completions or
    // destroy clients, and both change the queue.
    const TPosted posted = Posted.front();
    Posted.pop_front();
    posted.Client->DeliverCompletion(posted.RequestId, posted.Failure);
    ++count;
  }
  return count;
}

void TFakeHttpPool::Answer(TFakeHttpClient& client) {
  std::string url = client.URL;
  std::vector<std::string> seen{url};
  if (client.SentTick() == 0) client.SendRequest();
  for (int redirects = 0;; ++redirects) {
    const auto page = Pages.find(url);
    const TFakeResponse response = page != Pages.end() ? page->second : TFakeResponse::Html("", 404);
    if (response.Status == 0) {
      // Failed before any header.
      client.Finish(response.Failure == THttpFailure::None ? THttpFailure::Other : response.Failure);
      return;
    }
    const auto location = std::find_if(response.Headers.begin(), response.Headers.end(),
                                       [](const THttpHeaderField& field) { return field.first == "Location"; });
    const int status = response.Status;
    const bool redirect = location != response.Headers.end() &&
                          (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    client.SendHeader(status, response.ContentType, response.Headers, url, !redirect);
    // A request that was ended meanwhile also leaves here, where both calls do nothing.
    if (!redirect || !client.RequestRunning()) {
      client.SendBody(response.Body);
      client.Finish(response.Failure);
      return;
    }
    // As a real client: only the final response's body is the page.
    const TUrl target = location->second.empty() ? TUrl() : ResolveUrl(url, location->second);
    if (target.IsEmpty() || (client.RedirectAllowed && !client.RedirectAllowed(target.Text()))) {
      client.Finish(THttpFailure::RedirectRefused);
      return;
    }
    // With a maximum of 2, two redirects are followed and the third fails. A loop fails sooner: a
    // to b and back to a stops at the second redirect, as a was seen.
    if (redirects >= client.LocationChangeMaxCount || std::find(seen.begin(), seen.end(), target.Text()) != seen.end()) {
      client.Finish(THttpFailure::TooManyRedirects);
      return;
    }
    url = target.Text();
    seen.push_back(url);
    Requested.push_back(url);
    RequestedAt.push_back(NowMs);
  }
}

bool TFakeHttpPool::Run() {
  for (int round = 0; round < 100000; ++round) {
    bool answered = false;
    // By index: a handler may start requests on other clients meanwhile.
    for (std::size_t k = 0; k < Clients.size(); ++k) {
      TFakeHttpClient& client = *Clients[k];
      if (!client.RequestRunning() || Held.contains(client.URL)) continue;
      Answer(client);
      answered = true;
    }
    // DeliverPosted stands first so that it runs in every round; after !answered it would be
    // skipped whenever something was answered. Held requests do not count as work, so true can
    // leave them running.
    if (DeliverPosted() == 0 && !answered) return true;
  }
  return false;
}

TFakeHttpClient* TFakeHttpPool::RunningRequestOf(const std::string& url) {
  for (TFakeHttpClient* client : Clients) {
    // Compares the URL the request was started with, also while a redirect is being followed.
    if (client->RequestRunning() && client->URL == url) return client;
  }
  return nullptr;
}

int TFakeHttpPool::CountRequests(const std::string& url) const {
  return static_cast<int>(std::count(Requested.begin(), Requested.end(), url));
}
