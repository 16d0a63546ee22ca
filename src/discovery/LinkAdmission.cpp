#include "discovery/LinkAdmission.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "discovery/SameSite.h"
#include "discovery/Url.h"
#include "discovery/LinkRepair.h"
#include "discovery/UrlParts.h"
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

// The host of the starting URL in normal form; empty (no page is on its site) when it is
// no http or https URL.
std::string StartingHost(std::string_view startingUrl) { return std::string(TUrl::FromText(startingUrl).Host()); }

// The first dot of the last path segment starts the extension: "a.tar.gz" gives "tar.gz".
// A document without extension is never skipped, even if the list holds an empty line.
bool HasSkippedExtension(const TSortedStringList& skipExtList, const UrlParts& parts) {
  const std::string extension = StringManager.TextAfter(".", parts.Document, 1);
  return !extension.empty() && skipExtList.Contains(extension);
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

// The candidate of a raw link: empty for an empty link, the page itself for "#...", a
// mail link as it is; otherwise the resolved URL in normal form, or empty when that is
// no http or https URL.
// Whether rawLink's candidate comes from resolving it (MakeCandidate's last case).
bool IsResolvedLink(std::string_view rawLink) {
  return !rawLink.empty() && rawLink.front() != '#' && StringManager.FindText("mailto:", rawLink, true, 1) <= 0;
}

TUrl MakeCandidate(const TUrlResolver& resolver, const TUrl& page, std::string_view pageUrl,
                   std::string_view rawLink, std::string& candidate) {
  candidate.clear();
  if (rawLink.empty()) return {};
  if (rawLink.front() == '#') {
    candidate = page.IsEmpty() ? std::string(pageUrl) : page.Text();
    return page;
  }
  if (StringManager.FindText("mailto:", rawLink, true, 1) > 0) {
    candidate.assign(rawLink);
    return {};
  }
  TUrl url = resolver.Resolve(rawLink);
  candidate = url.Text();
  return url;
}

}  // namespace

void AdmitPageLinks(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                    const TAdmissionSettings& settings, const TSortedStringList& visitedList,
                    const TSortedStringList& skipExtList, TStringList& candidateList,
                    TSortedStringList& queueList, std::string_view baseHref) {
  candidateList.clear();
  candidateList.resize(pageLinkList.size());
  const TUrl page = TUrl::FromText(pageUrl);
  const TUrlResolver resolver(LinkBaseOf(pageUrl, baseHref));
  // Pages repeat their links many times over ("a.html#one", "a.html#two"): links with the
  // same repair key resolve alike and pass or fail alike, so each key is resolved and
  // tested once. repeatOf[i] is the earlier link whose work link i shares, or i.
  std::unordered_map<std::string_view, std::size_t> firstOfKey;
  firstOfKey.reserve(pageLinkList.size());
  std::vector<std::size_t> repeatOf(pageLinkList.size());
  std::vector<TUrl> urls(pageLinkList.size());
  for (std::size_t i = 0; i < pageLinkList.size(); ++i) {
    const std::string& rawLink = pageLinkList[i];
    repeatOf[i] = i;
    if (IsResolvedLink(rawLink)) {
      const auto [slot, added] = firstOfKey.emplace(RepairKey(rawLink), i);
      if (!added) {
        repeatOf[i] = slot->second;
        candidateList[i] = candidateList[slot->second];
        continue;
      }
    }
    urls[i] = MakeCandidate(resolver, page, pageUrl, rawLink, candidateList[i]);
  }

  const std::string startHost = StartingHost(settings.StartingUrl);
  const long long nextDepth = static_cast<long long>(pageDepth) + 1;
  const std::string depthPrefix = std::to_string(nextDepth) + "!";
  for (std::size_t i = 0; i < candidateList.size(); ++i) {
    if (repeatOf[i] != i) continue;
    const std::string& candidate = candidateList[i];
    if (visitedList.Contains(candidate)) continue;
    if (StringManager.FindText("mailto:", candidate, true, 1) > 0) continue;
    if (HasSkippedExtension(skipExtList, SplitUrl(candidate))) continue;
    if (!IsSameSite(startHost, urls[i].Host())) continue;
    if (IsExcludedSite(candidate)) continue;
    if (!PassesUrlFilter(settings, candidate)) continue;
    if (IsBeyondDepth(settings, nextDepth)) continue;
    queueList.Add(depthPrefix + candidate);
  }
}

bool HasSkippedExtension(const TSortedStringList& skipExtList, std::string_view url) {
  return HasSkippedExtension(skipExtList, SplitUrl(url));
}

bool IsOffSite(std::string_view startingUrl, std::string_view url) {
  return !IsSameSite(StartingHost(startingUrl), TUrl::FromText(url).Host());
}

bool IsExcludedSite(std::string_view url) {
  for (std::string_view site : ExcludedSites) {
    if (StringManager.FindText(site, url, true, 1) > 0) return true;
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
