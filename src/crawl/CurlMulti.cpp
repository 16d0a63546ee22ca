/*
 * Drives curl's multi handle from Qt events. Curl names the sockets and the time-out it wants
 * through the two static callbacks, which set up notifiers and the timer; when one of these fires,
 * Act hands the event back to curl. Settle then runs the operations queued while curl was running
 * and passes finished transfers to their owners. CurlDepth, raised only around the call in Act,
 * decides whether Add, Remove and Release work at once or queue in Deferred.
 */
#include "crawl/CurlMulti.h"

#include <QSocketNotifier>
#include <mutex>

namespace {

void InitCurlOnce() {
  // The function-local flag makes the global set-up run once per process, however many multis are
  // made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void TCurlMulti::SetMaxHostConnections(int count) {
  // A count of 0 or -5 becomes 1, since curl reads 0 as no limit. MaxHostConnections starts at 0,
  // so the constructor's call always gets past the comparison below.
  const long limit = count < 1 ? 1 : count;
  if (limit == MaxHostConnections) return;
  MaxHostConnections = limit;
  curl_multi_setopt(Multi, CURLMOPT_MAX_HOST_CONNECTIONS, limit);
  // Idle connections the pool keeps: twice the limit per host, so the crawled host's
  // connections stay while others (robots.txt of a further host) come and go. Unset,
  // libcurl keeps four per easy handle in the multi, and a moment with few requests
  // running closed the connections the next wave needed again.
  curl_multi_setopt(Multi, CURLMOPT_MAXCONNECTS, 2 * limit);
}

TCurlMulti::TCurlMulti() {
  InitCurlOnce();
  Multi = curl_multi_init();
  curl_multi_setopt(Multi, CURLMOPT_SOCKETFUNCTION, &TCurlMulti::SocketCallback);
  curl_multi_setopt(Multi, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(Multi, CURLMOPT_TIMERFUNCTION, &TCurlMulti::TimerCallback);
  curl_multi_setopt(Multi, CURLMOPT_TIMERDATA, this);
  SetMaxHostConnections(10);
  Timer.setSingleShot(true);
  Timer.setTimerType(Qt::PreciseTimer);
  // CURL_SOCKET_TIMEOUT tells curl that its time-out has expired rather than that a socket is
  // ready.
  connect(&Timer, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
}

TCurlMulti::~TCurlMulti() {
  // Handles whose release was still queued are freed now, while the multi exists, because no later
  // Settle will do it.
  for (const TDeferred& op : Deferred) {
    if (op.Op == TOp::Release || op.Op == TOp::RemoveAndRelease) Apply(op);
  }
  Deferred.clear();
  Timer.stop();
  curl_multi_cleanup(Multi);  // closes the pool's connections; the notifiers are children
}

int TCurlMulti::SocketCallback(CURL*, curl_socket_t socket, int what, void* multiPtr, void* watchPtr) {
  auto* self = static_cast<TCurlMulti*>(multiPtr);
  auto* watch = static_cast<TWatch*>(watchPtr);
  if (what == CURL_POLL_REMOVE) {
    self->Unwatch(socket, watch);
  } else {
    self->Watch(socket, what, watch);
  }
  return 0;
}

int TCurlMulti::TimerCallback(CURLM*, long timeoutMs, void* multiPtr) {
  auto* self = static_cast<TCurlMulti*>(multiPtr);
  if (timeoutMs < 0) {
    self->Timer.stop();
  } else {
    // Never act from inside curl: even a time-out of 0 goes through the event loop.
    self->Timer.start(static_cast<int>(std::min<long>(timeoutMs, 1L << 30)));
  }
  return 0;
}

void TCurlMulti::Watch(curl_socket_t socket, int what, TWatch* watch) {
  // The first report of a socket comes without a watch. Once assigned, curl passes this pointer
  // back as watchPtr in each later callback for the socket, until Unwatch clears it.
  if (watch == nullptr) {
    watch = new TWatch;
    curl_multi_assign(Multi, socket, watch);
  }
  // A notifier is made when its direction is first wanted and afterwards only switched on or off.
  // If what goes from CURL_POLL_INOUT to CURL_POLL_IN, the write notifier stays but is disabled;
  // left enabled, it would keep firing on a writable socket.
  const auto want = [&](QSocketNotifier*& notifier, QSocketNotifier::Type type, int events, bool on) {
    if (on && notifier == nullptr) {
      notifier = new QSocketNotifier(static_cast<qintptr>(socket), type, this);
      connect(notifier, &QSocketNotifier::activated, this, [this, socket, events] { Act(socket, events); });
    }
    if (notifier != nullptr) notifier->setEnabled(on);
  };
  want(watch->Read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
  want(watch->Write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
}

void TCurlMulti::Unwatch(curl_socket_t socket, TWatch* watch) {
  if (watch == nullptr) return;
  // The notifier may be the one whose signal is being handled right now.
  for (QSocketNotifier* notifier : {watch->Read, watch->Write}) {
    if (notifier == nullptr) continue;
    // Disabling and disconnecting stop further events at once, while deleteLater puts off the
    // destruction until the event loop runs again.
    notifier->setEnabled(false);
    notifier->disconnect(this);
    notifier->deleteLater();
  }
  delete watch;
  curl_multi_assign(Multi, socket, nullptr);
}

void TCurlMulti::Act(curl_socket_t socket, int events) {
  int running = 0;
  // While the depth is above 0, callbacks that reach Add, Remove or Release queue their work. It
  // is back at 0 before Settle, so owners told there can change the multi directly.
  ++CurlDepth;
  curl_multi_socket_action(Multi, socket, events, &running);
  --CurlDepth;
  Settle();
}

void TCurlMulti::Settle() {
  // Queued operations go first in each round, so a handle that a callback asked to release is gone
  // before its result could be handed out. The loop ends once curl has no more messages.
  for (;;) {
    while (!Deferred.empty()) {
      // The queue is swapped out so that the loop walks a list of its own, which operations queued
      // meanwhile cannot disturb.
      std::vector<TDeferred> ops;
      ops.swap(Deferred);
      for (const TDeferred& op : ops) {
        // Add already returned true for this handle, so a refusal can reach its owner only as a
        // failed transfer.
        if (Apply(op) != CURLM_OK && op.Op == TOp::Add) Finish(op.Easy, CURLE_FAILED_INIT);
      }
    }
    int left = 0;
    CURLMsg* msg = curl_multi_info_read(Multi, &left);
    if (msg == nullptr) break;
    if (msg->msg != CURLMSG_DONE) continue;
    // The message's memory does not outlive the removal of its handle, which the owner may do in
    // TransferDone, so both values are passed by copy.
    Finish(msg->easy_handle, msg->data.result);
  }
}

void TCurlMulti::Finish(CURL* easy, CURLcode result) {
  char* owner = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
  if (owner != nullptr) {
    // The pointer goes through void*, so CURLOPT_PRIVATE must hold a TCurlTransfer*. For a class
    // with several bases, the address of the whole object may differ from it.
    static_cast<TCurlTransfer*>(static_cast<void*>(owner))->TransferDone(result);
  } else {
    curl_multi_remove_handle(Multi, easy);
  }
}

bool TCurlMulti::Add(CURL* easy) {
  // True here means only that the handle was queued; curl has not seen it yet.
  if (InsideCurl()) {
    Deferred.push_back({TOp::Add, easy});
    return true;
  }
  return Apply({TOp::Add, easy}) == CURLM_OK;
}

void TCurlMulti::Remove(CURL* easy) {
  if (InsideCurl()) {
    Deferred.push_back({TOp::Remove, easy});
  } else {
    Apply({TOp::Remove, easy});
  }
}

void TCurlMulti::Release(CURL* easy, bool inMulti) {
  const TDeferred op{inMulti ? TOp::RemoveAndRelease : TOp::Release, easy};
  if (InsideCurl()) {
    Deferred.push_back(op);
  } else {
    Apply(op);
  }
}

CURLMcode TCurlMulti::Apply(const TDeferred& op) {
  switch (op.Op) {
    case TOp::Add:
      return curl_multi_add_handle(Multi, op.Easy);
    case TOp::Remove:
      return curl_multi_remove_handle(Multi, op.Easy);
    case TOp::RemoveAndRelease:
      // The handle must leave the multi before it is cleaned up.
      curl_multi_remove_handle(Multi, op.Easy);
      curl_easy_cleanup(op.Easy);
      return CURLM_OK;
    case TOp::Release:
      curl_easy_cleanup(op.Easy);
      return CURLM_OK;
  }
  return CURLM_OK;
}
