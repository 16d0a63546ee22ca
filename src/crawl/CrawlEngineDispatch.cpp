// The dispatcher: hands queue entries to free clients and starts their requests.
#include <exception>
#include <utility>

#include "crawl/CrawlEngine.h"

std::uint32_t TCrawlEngine::HandOutTick() const {
  const std::uint32_t tick = Services.Clock();
  return tick == 0 ? 1u : tick;
}

bool TCrawlEngine::DispatchQueue() {
  bool result = true;
  for (int k = 1; k <= Clients; ++k) {
    DropRefetchesAtFront();
    if (!Queue.Empty() && RequestsMade >= PageLimit * RequestsPerPageLimit) EndAtRequestLimit();
    if (Queue.Empty()) {
      if (!AnyClientActive() && !WorkWaiting()) result = false;
      break;
    }
    TClientSlot& slot = Slots[k - 1];
    if (!slot.Idle() || slot.Client->State() != THttpState::httpReady) continue;

    TQueueEntry entry = Queue.First();
    const THandOut handOut = CheckHandOut(entry);
    if (handOut == THandOut::Later) break;  // the wake timer hands it out when its host may be asked
    Queue.RemoveFirst();
    if (!Requeued.Empty()) Requeued.Remove(entry);
    if (handOut == THandOut::Drop) {
      --k;  // this slot is still free for the next entry
      continue;
    }
    StartRequest(entry, slot);
  }
  return result;
}

// Without a depth limit a page fetched once has admitted every link it can admit, so a
// second entry for the same URL (queued at another depth before the first was handed out)
// would only fetch it again. Entries put back by a pause are fetched again all the same.
void TCrawlEngine::DropRefetchesAtFront() {
  if (!Admission.NoDepthLimit) return;
  while (!Queue.Empty()) {
    if (!Visited.Contains(Queue.FirstUrl()) || (!Requeued.Empty() && Requeued.Contains(Queue.First()))) return;
    Queue.RemoveFirst();
  }
}

// The URL goes out exactly as queued: its normal form is already the wire form, and
// decoding any escape again would ask for another resource.
void TCrawlEngine::StartRequest(const TQueueEntry& entry, TClientSlot& slot) {
  Visited.Add(entry.Url);
  if (Recorder != nullptr) Recorder->UrlVisited(entry.Url);

  THttpClient& client = *slot.Client;
  client.URL = entry.Url;
  PrepareConditionalRequest(entry, slot);
  slot.ReceiveStream.clear();
  client.SetReceiveStream(&slot.ReceiveStream);
  ++RequestsMade;
  try {
    slot.HandOut(entry, client.GetASync(), HandOutTick());
  } catch (const std::exception&) {
    // A request that could not even be started: the entry has left the queue and stays
    // visited; the slot stays idle and the crawl goes on without it.
  }
}

int TCrawlEngine::CountActiveClients() const {
  int ready = 0;
  for (int k = 0; k < Clients; ++k) {
    if (Slots[k].Client->State() == THttpState::httpReady) ++ready;
  }
  return Clients - ready;
}

// Over the whole pool: a request still running on a slot above ClientCount (the count was
// lowered during the crawl) keeps the crawl alive until its completion.
bool TCrawlEngine::AnyClientActive() const {
  if (!PendingPages.empty() || !RenderQueue.empty() || !Rendering.empty()) return true;  // their links are still to come
  for (const TClientSlot& slot : Slots) {
    if (slot.Client->State() != THttpState::httpReady) return true;
  }
  return false;
}
