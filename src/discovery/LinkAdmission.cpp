#include "discovery/LinkAdmission.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "discovery/SameSite.h"
#include "discovery/Url.h"
#include "discovery/LinkRepair.h"
#include "discovery/UrlParts.h"
#include "text/AsciiText.h"
#include "text/StrMan.h"

const char* const DefaultSkipExtensionsText =
    "ace\r\nani\r\narc\r\narj\r\navi\r\nbh\r\nbmp\r\ncab\r\ncla\r\nclass\r\n"
    "css\r\nexe\r\ngif\r\ngz\r\nico\r\njar\r\njpeg\r\njpg\r\njs\r\nkar\r\n"
    "lha\r\nmid\r\nmidi\r\nmov\r\nmp2\r\nmp3\r\nmpeg\r\nmpg\r\nogg\r\npdf\r\n"
    "png\r\nra\r\nram\r\nrar\r\nrax\r\nriff\r\nrm\r\nrmi\r\nrmj\r\nrms\r\n"
    "rmx\r\nrv\r\nrvx\r\nswf\r\ntar\r\ntif\r\ntiff\r\nwav\r\nxbm\r\nz\r\n"
    "zip\r\n";

namespace {

// Large public sites whose pages are never crawled, matched anywhere in a URL.
constexpr std::array<std::string_view, 5> ExcludedSites = {
    "facebook.com", "youtube.com", "wikipedia.org", "amazon.com", "ebay.com"};
// IsExcludedSite looks for the names around the dots of a URL.
static_assert([] {
  for (std::string_view site : ExcludedSites) {
    if (site.find('.') == std::string_view::npos) return false;
  }
  return true;
}());

// The host of the starting URL in normal form; empty (no page is on its site) when it is
// no http or https URL.
std::string StartingHost(std::string_view startingUrl) { return std::string(TUrl::FromText(startingUrl).Host()); }

// The first dot of the last path segment starts the extension: "a.tar.gz" gives "tar.gz".
// A document without extension is never skipped, even if the list holds an empty line.
bool HasSkippedExtensionOf(TSortedStringLookup skipExtList, std::string_view document) {
  const std::size_t dot = document.find('.');
  if (dot == std::string_view::npos || dot + 1 == document.size()) return false;
  return skipExtList.Contains(document.substr(dot + 1));
}

bool IsBeyondDepth(const TAdmissionSettings& settings, long long nextDepth) {
  return !settings.NoDepthLimit && nextDepth > settings.DepthLimit;
}

// What a page's links resolve against: the page URL, or its base element's href
// resolved against the page URL when that gives an http or https URL.
std::string LinkBaseOf(std::string_view pageUrl, std::string_view baseHref) {
  if (!baseHref.empty()) {
    TUrl base = ResolveUrl(pageUrl, baseHref);
    if (!base.IsEmpty()) return base.Text();
  }
  return std::string(pageUrl);
}

// Whether rawLink's candidate comes from resolving it: it is not empty, no "#..." (the page
// itself) and no mail link (kept as it is).
bool IsResolvedLink(std::string_view rawLink) {
  if (rawLink.empty() || rawLink.front() == '#') return false;
  // Most links have no ":" at all, so the search for "mailto:" is rarely needed.
  return rawLink.find(':') == std::string_view::npos || StringManager.FindText("mailto:", rawLink, true, 1) <= 0;
}

// A page's distinct repair keys, each with the number of its entry: an open-addressing
// table of views into the page's links, sized for all of them at once. Its storage is
// the scratch's, reused from page to page.
class TKeyIndex {
 public:
  struct TSlot {
    std::string_view Key;
    std::size_t Number = Free;
  };
  TKeyIndex(std::vector<TSlot>& slots, std::size_t count) : Slots(slots) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    Slots.assign(size, TSlot{});
    Mask = size - 1;
  }
  // The number of key: the one it was given first, or next (which it then gets).
  std::size_t Find(std::string_view key, std::size_t next) {
    for (std::size_t at = std::hash<std::string_view>{}(key) & Mask;; at = (at + 1) & Mask) {
      TSlot& slot = Slots[at];
      if (slot.Number == Free) {
        slot = {key, next};
        return next;
      }
      if (slot.Key == key) return slot.Number;
    }
  }

 private:
  static constexpr std::size_t Free = static_cast<std::size_t>(-1);
  std::vector<TSlot>& Slots;
  std::size_t Mask = 0;
};

// The tables of one page's admission, kept from page to page so that a page costs no
// allocations once the tables have grown to the pages' size. A page far larger than
// most (an index of thousands of links) gives its tables back afterwards.
struct TAdmissionScratch {
  std::vector<TKeyIndex::TSlot> Slots;
  std::vector<std::size_t> KeyOf;  // per link: its key's number, or NoKey when it is not resolved
  std::vector<TUrl> Resolved;      // per key; the first KeyCount are this page's
  std::size_t KeyCount = 0;
  std::vector<bool> Tested;        // per key: its candidate has been tested

  static constexpr std::size_t KeptKeys = 2048;
  static constexpr std::size_t KeptUrlBytes = 4096;

  void Trim() {
    if (KeyOf.capacity() > 4 * KeptKeys) std::vector<std::size_t>().swap(KeyOf);
    if (Slots.capacity() > 4 * KeptKeys) std::vector<TKeyIndex::TSlot>().swap(Slots);
    if (Resolved.size() > KeptKeys) {
      Resolved.resize(KeptKeys);
      Resolved.shrink_to_fit();
    }
    // A URL far longer than links are is not kept either.
    for (std::size_t k = 0; k < KeyCount && k < Resolved.size(); ++k) {
      if (Resolved[k].Text().capacity() > KeptUrlBytes) Resolved[k] = TUrl();
    }
    if (Tested.capacity() > 4 * KeptKeys) std::vector<bool>().swap(Tested);
  }
};

// This thread's scratch for the page being admitted, trimmed when the page is done.
class TScratchLease {
 public:
  TScratchLease() {
    thread_local TAdmissionScratch scratch;
    Scratch = &scratch;
  }
  ~TScratchLease() { Scratch->Trim(); }
  TScratchLease(const TScratchLease&) = delete;
  TScratchLease& operator=(const TScratchLease&) = delete;
  TAdmissionScratch& operator*() const { return *Scratch; }

 private:
  TAdmissionScratch* Scratch = nullptr;
};

// The work of one page's links. Pages repeat their links many times over ("a.html#one",
// "a.html#two"): links with the same repair key resolve alike and pass or fail alike, so
// each key is resolved and tested once.
class TPageLinkAdmission {
 public:
  TPageLinkAdmission(const TStringList& pageLinkList, std::string_view pageUrl, std::string_view baseHref,
                     const TAdmissionSettings& settings, TAdmissionScratch& scratch)
      : Links(pageLinkList),
        PageUrl(pageUrl),
        Page(TUrl::FromText(pageUrl)),
        Resolver(LinkBaseOf(pageUrl, baseHref)),
        Scratch(scratch) {
    std::vector<std::size_t>& keyOf = Scratch.KeyOf;
    std::vector<TUrl>& resolved = Scratch.Resolved;
    keyOf.assign(Links.size(), NoKey);
    std::size_t& keyCount = Scratch.KeyCount;
    keyCount = 0;
    TKeyIndex index(Scratch.Slots, Links.size());
    for (std::size_t i = 0; i < Links.size(); ++i) {
      if (!IsResolvedLink(Links[i])) continue;
      keyOf[i] = index.Find(RepairKey(Links[i]), keyCount);
      if (keyOf[i] != keyCount) continue;
      if (resolved.size() == keyCount) resolved.emplace_back();
      Resolver.ResolveInto(Links[i], resolved[keyCount]);
      if (settings.StripQuery && !resolved[keyCount].IsEmpty())
        resolved[keyCount] = TUrl::FromText(settings.StripQuery->Apply(resolved[keyCount].Text()));
      ++keyCount;
    }
    Scratch.Tested.assign(keyCount, false);
  }

  // Link i's candidate: empty for an empty link, the page itself for "#...", a mail link
  // as it is; otherwise the resolved URL in normal form, or empty when that is no http or
  // https URL.
  std::string_view Candidate(std::size_t i) const {
    if (Scratch.KeyOf[i] != NoKey) return Scratch.Resolved[Scratch.KeyOf[i]].Text();
    const std::string& rawLink = Links[i];
    if (rawLink.empty()) return {};
    if (rawLink.front() == '#') return Page.IsEmpty() ? PageUrl : std::string_view(Page.Text());
    return rawLink;
  }
  // The host of link i's candidate (empty for a mail link).
  std::string_view Host(std::size_t i) const {
    if (Scratch.KeyOf[i] != NoKey) return Scratch.Resolved[Scratch.KeyOf[i]].Host();
    return !Links[i].empty() && Links[i].front() == '#' ? Page.Host() : std::string_view();
  }
  // Whether link i is the first of its key (or has none): the one whose candidate is tested.
  bool IsFirstOfKey(std::size_t i) const {
    const std::size_t key = Scratch.KeyOf[i];
    if (key == NoKey) return true;
    if (Scratch.Tested[key]) return false;
    Scratch.Tested[key] = true;
    return true;
  }

 private:
  static constexpr std::size_t NoKey = static_cast<std::size_t>(-1);
  const TStringList& Links;
  std::string_view PageUrl;
  TUrl Page;
  TUrlResolver Resolver;
  TAdmissionScratch& Scratch;
};

// Calls take with the candidate of every link that is the first of its key and passes
// every test but the visited one, in page order. The tests are independent of each other,
// so the visited one may come last, and apart.
template <class TTake>
void ForEachAdmissible(const TPageLinkAdmission& links, std::size_t linkCount, int pageDepth,
                       const TAdmissionSettings& settings, TSortedStringLookup skipExtList, TTake take,
                       TStringList* logoutSkipped) {
  const long long nextDepth = static_cast<long long>(pageDepth) + 1;
  if (IsBeyondDepth(settings, nextDepth)) return;
  const std::string startHost = StartingHost(settings.StartingUrl);
  for (std::size_t i = 0; i < linkCount; ++i) {
    if (!links.IsFirstOfKey(i)) continue;
    const std::string_view candidate = links.Candidate(i);
    if (StringManager.FindText("mailto:", candidate, true, 1) > 0) continue;
    if (HasSkippedExtensionOf(skipExtList, UrlDocument(candidate))) continue;
    if (!IsSameSite(startHost, links.Host(i))) continue;
    if (IsExcludedSite(candidate)) continue;
    if (!PassesUrlFilter(settings, candidate)) continue;
    if (settings.Scope) {
      const TUrlScope::TVerdict verdict = settings.Scope->Test(candidate);
      if (verdict == TUrlScope::TVerdict::Logout && logoutSkipped != nullptr) logoutSkipped->emplace_back(candidate);
      if (verdict != TUrlScope::TVerdict::In) continue;
    }
    take(candidate);
  }
}

void AdmitUnvisited(std::string_view candidate, const TSortedStringList& visitedList, TSortedStringList& admittedList) {
  if (!visitedList.Contains(candidate)) admittedList.Add(candidate);
}

void AdmitLinks(const TPageLinkAdmission& links, std::size_t linkCount, int pageDepth,
                const TAdmissionSettings& settings, const TSortedStringList& visitedList,
                const TSortedStringList& skipExtList, TSortedStringList& admittedList, TStringList* logoutSkipped) {
  ForEachAdmissible(
      links, linkCount, pageDepth, settings, skipExtList,
      [&](std::string_view candidate) { AdmitUnvisited(candidate, visitedList, admittedList); }, logoutSkipped);
}

}  // namespace

void AdmitPageLinks(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                    const TAdmissionSettings& settings, const TSortedStringList& visitedList,
                    const TSortedStringList& skipExtList, TSortedStringList& admittedList,
                    std::string_view baseHref, TStringList* logoutSkipped) {
  const TScratchLease scratch;
  const TPageLinkAdmission links(pageLinkList, pageUrl, baseHref, settings, *scratch);
  AdmitLinks(links, pageLinkList.size(), pageDepth, settings, visitedList, skipExtList, admittedList, logoutSkipped);
}

void AdmitPageLinks(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                    const TAdmissionSettings& settings, const TSortedStringList& visitedList,
                    const TSortedStringList& skipExtList, TStringList& candidateList,
                    TSortedStringList& admittedList, std::string_view baseHref, TStringList* logoutSkipped) {
  const TScratchLease scratch;
  const TPageLinkAdmission links(pageLinkList, pageUrl, baseHref, settings, *scratch);
  candidateList.clear();
  candidateList.reserve(pageLinkList.size());
  for (std::size_t i = 0; i < pageLinkList.size(); ++i) candidateList.emplace_back(links.Candidate(i));
  AdmitLinks(links, pageLinkList.size(), pageDepth, settings, visitedList, skipExtList, admittedList, logoutSkipped);
}

void FindLinkCandidates(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                        const TAdmissionSettings& settings, TSortedStringLookup skipExtList,
                        TStringList& candidateList, std::string_view baseHref, TStringList* logoutSkipped) {
  const TScratchLease scratch;
  const TPageLinkAdmission links(pageLinkList, pageUrl, baseHref, settings, *scratch);
  // The strings of the list are reused: most candidates cost no allocation.
  std::size_t count = 0;
  ForEachAdmissible(
      links, pageLinkList.size(), pageDepth, settings, skipExtList,
      [&](std::string_view candidate) {
        if (count < candidateList.size()) candidateList[count].assign(candidate);
        else candidateList.emplace_back(candidate);
        ++count;
      },
      logoutSkipped);
  candidateList.resize(count);
}

void AdmitUnvisitedCandidates(const TStringList& candidateList, const TSortedStringList& visitedList,
                         TSortedStringList& admittedList) {
  for (const std::string& candidate : candidateList) AdmitUnvisited(candidate, visitedList, admittedList);
}

bool HasSkippedExtension(const TSortedStringList& skipExtList, std::string_view url) {
  return HasSkippedExtensionOf(skipExtList, UrlDocument(url));
}

bool IsOffSite(std::string_view startingUrl, std::string_view url) {
  return !IsSameSite(StartingHost(startingUrl), TUrl::FromText(url).Host());
}

bool IsExcludedSite(std::string_view url) {
  // Each name holds one dot, so a name can only occur around a dot of url: only those
  // places are compared (letter case ignored; the names are ASCII).
  for (std::size_t dot = url.find('.'); dot != std::string_view::npos; dot = url.find('.', dot + 1)) {
    for (std::string_view site : ExcludedSites) {
      const std::size_t before = site.find('.');
      if (dot < before || url.size() - (dot - before) < site.size()) continue;
      if (EqualsAsciiNoCase(url.substr(dot - before, site.size()), site)) return true;
    }
  }
  return false;
}

bool PassesUrlFilter(const TAdmissionSettings& settings, std::string_view url) {
  if (!settings.MustNotContainList.empty()) {
    const int matches = CountFilterMatches(settings.MustNotContainList, url);
    if (settings.MustNotContainAll ? matches == 2 : matches >= 1) return false;
  }
  if (!settings.MustContainList.empty()) {
    const int matches = CountFilterMatches(settings.MustContainList, url);
    if (settings.MustContainAll ? matches < 2 : matches == 0) return false;
  }
  return true;
}

int CountFilterMatches(const TStringList& list, std::string_view url) {
  std::size_t found = 0;
  for (const std::string& item : list) {
    if (StringManager.FindText(item, url, true, 1) > 0) ++found;
  }
  if (found == list.size()) return 2;
  return found == 0 ? 0 : 1;
}
