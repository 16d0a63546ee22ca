// Crawl control: Start, Stop/Pause, Continue and the request watchdog.
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

#include "crawl/CrawlEngine.h"
#include "discovery/Url.h"
#include "text/StrMan.h"

bool TCrawlEngine::ValidateStartingUrl(std::string& text) {
  text = std::string(TrimBlanks(text));
  if (text.starts_with("www")) text.insert(0, "http://");
  text = EncodeSpaces(text);
  return text.starts_with("http:") || text.starts_with("https:");
}

namespace {

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// A host name of letters, digits, "-", "_" and dots (no empty label), or a bracketed IPv6
// address; IPv4 addresses are names of digits and dots here.
bool IsUsableHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    return true;
  }
  if (host.front() == '.' || host.find("..") != std::string_view::npos) return false;
  for (char c : host)
    if (!IsNameCharacter(c)) return false;
  return true;
}

}  // namespace

std::string TCrawlEngine::StartingUrlProblem(std::string_view cleaned) {
  const TUrl url = TUrl::FromText(cleaned);
  if (url.IsEmpty()) {
    // A port of digits that the URL module refused is out of range.
    const std::size_t begin = cleaned.find("://");
    std::string_view authority = begin == std::string_view::npos ? std::string_view() : cleaned.substr(begin + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && colon > 0 && colon + 1 < authority.size() &&
        (authority.front() != '[' || authority.find(']') < colon) &&
        authority.substr(colon + 1).find_first_not_of("0123456789") == std::string_view::npos)
      return "the port must be a number from 1 to 65535";
    return "it has no host that can be read";
  }
  const std::string_view host = url.Host();
  if (!IsUsableHost(host)) return "the host \"" + std::string(host) + "\" is not a name or an address";
  // The authority of the normal form: "host" or "host:port" with a plain decimal port.
  const std::string& text = url.Text();
  const std::size_t hostBegin = url.Scheme().size() + 3;
  const std::string_view authority =
      std::string_view(text).substr(hostBegin, text.size() - url.PathAndQuery().size() - hostBegin);
  if (authority.size() > host.size()) {
    const std::string_view port = authority.substr(host.size() + 1);
    long value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
      return "the port must be a number from 1 to 65535";
  }
  return {};
}

void TCrawlEngine::Start(const TCrawlSettings& crawl, const THttpSettings& http) {
  FinishAllPages();
  ApplyHttpSettings(http);
  ClearResults();

  CrawlFields = crawl;
  if (crawl.DepthIndex <= 0) {
    Admission.NoDepthLimit = true;
    Admission.DepthLimit = -1;
  } else {
    Admission.NoDepthLimit = false;
    Admission.DepthLimit = crawl.DepthIndex - 1;
  }
  Admission.StartingUrl = crawl.StartingUrl;

  StartSiteCrawl(true);
  NoticeCount = 0;
  ReportProgress(TProgressCause::Started);
}

void TCrawlEngine::ClearResults() {
  if (Rows.empty()) return;
  Rows.clear();
  Observer.RowsCleared();
}

void TCrawlEngine::DiscardRequestsInFlight() {
  for (TClientSlot& slot : Slots) {
    slot.RequestId = 0;
    if (slot.Client->State() != THttpState::httpReady) slot.Client->Abort();
  }
}

void TCrawlEngine::StartSiteCrawl(bool fresh) {
  // Requests of an earlier crawl (aborted by a pause, or still running) must not list
  // their pages in this one.
  FinishAllPages();
  if (fresh) DiscardRequestsInFlight();
  for (int k = 0; k < Clients; ++k) Slots[k].Busy = 0;
  Stopped = false;
  CrawlRunning = true;
  if (fresh) {
    Visited.Clear();
    Indexed.Clear();
    Queue.Clear();
    Requeued.Clear();
    LastReport = TCrawlProgress{};
    CrawlStartTick = HandOutTick();
    ResetSearchEngineRules();
    const TUrl start = TUrl::FromText(CrawlFields.StartingUrl);
    Queue.Add("0!" + (start.IsEmpty() ? StringManager.TextBefore("#", CrawlFields.StartingUrl, 1) : start.Text()));
    const TCharSet separators = MakeCharSet(" ,;");
    Admission.MustContainList.clear();
    Admission.MustNotContainList.clear();
    StringManager.SplitText(CrawlFields.MustContain, Admission.MustContainList, separators);
    StringManager.SplitText(CrawlFields.MustNotContain, Admission.MustNotContainList, separators);
    Admission.MustContainAll = CrawlFields.MustContainAll;
    Admission.MustNotContainAll = CrawlFields.MustNotContainAll;
  }
  LinkRules.reset();  // Start may have changed them too
  DispatchQueue();
  Timer1.start();
}

void TCrawlEngine::StopAllClients() {
  // The pages that arrived before the click count as if read at once; only requests still
  // on their way are put back.
  FinishAllPages();
  // Marked stopped first, so no completion raised by the aborts below hands out work.
  Stopped = true;
  for (TClientSlot& slot : Slots) {
    if (slot.Busy != 1) continue;
    std::string entry = slot.Entry.Text();
    Queue.Add(entry);
    Requeued.Add(std::move(entry));
    slot.Busy = 0;
    // Its completion, whatever it brings, changes nothing: the entry is queued again.
    slot.RequestId = 0;
    slot.Client->Abort();
  }
  Timer1.stop();
}

void TCrawlEngine::Timer1Timer() {
  ReportProgress(TProgressCause::Tick);
  AbortStalledRequests();
}

void TCrawlEngine::AbortStalledRequests() {
  const std::uint32_t now = Services.Clock();
  Robots.AbortStalled(now, static_cast<std::uint32_t>(Timeout));
  for (TClientSlot& slot : Slots) {
    if (slot.StartTick == 0 || slot.Busy == 0 || slot.HeldForReading) continue;
    // From the moment the request went on the wire: a request waiting for a connection of
    // the pool is not stalled (its client bounds the connecting itself).
    const std::uint32_t sent = slot.Client->SentTick();
    if (sent == 0) continue;
    const std::uint32_t age = now - sent;
    if (age > static_cast<std::uint32_t>(Timeout)) {
      slot.Busy = 0;
      slot.AbortedBy = TEngineAbort::Watchdog;
      ++LastReport.Counts.TimedOut;
      slot.Client->Abort();
    }
  }
}
