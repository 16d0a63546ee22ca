#include "discovery/LinkAdmission.h"

#include <array>
#include <utility>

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

// The host of a URL as given and with every "www." removed (case ignored).
struct TSiteHost {
  std::string Host, Bare;
};

TSiteHost SiteHostOf(std::string host) {
  TSiteHost site;
  site.Host = std::move(host);
  site.Bare = ReplaceAllNoCase("www.", "", site.Host);
  return site;
}

// An empty text never occurs in anything.
bool Occurs(std::string_view needle, std::string_view text) {
  return StringManager.FindExact(needle, text, 1) > 0;
}

bool IsOffSiteHost(const TSiteHost& start, const TSiteHost& url) {
  return start.Host != url.Host && !Occurs(start.Bare, url.Bare) && !Occurs(url.Bare, start.Bare);
}

// The first dot of the last path segment starts the extension: "a.tar.gz" gives "tar.gz".
// A document without extension is never skipped, even if the list holds an empty line.
bool HasSkippedExtension(const TSortedStringList& skipExtList, const UrlParts& parts) {
  const std::string extension = StringManager.TextAfter(".", parts.Document, 1);
  return !extension.empty() && skipExtList.Contains(extension);
}

bool IsBeyondDepth(const TAdmissionSettings& settings, long long nextDepth) {
  return !settings.NoDepthLimit && nextDepth > settings.DepthLimit;
}

// The absolute form of a raw link: spaces as "%20", no fragment.
std::string MakeCandidate(const TLinkBase& base, std::string_view rawLink) {
  const std::string resolved = ResolveLink(base, rawLink);
  return StringManager.TextBefore("#", EncodeSpaces(resolved), 1);
}

}  // namespace

void AdmitPageLinks(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                    const TAdmissionSettings& settings, const TSortedStringList& visitedList,
                    const TSortedStringList& skipExtList, TStringList& candidateList,
                    TSortedStringList& queueList) {
  candidateList.clear();
  candidateList.reserve(pageLinkList.size());
  const TLinkBase base = MakeLinkBase(pageUrl);
  for (const std::string& rawLink : pageLinkList) candidateList.push_back(MakeCandidate(base, rawLink));

  const TSiteHost start = SiteHostOf(SplitUrl(settings.StartingUrl).Host);
  const long long nextDepth = static_cast<long long>(pageDepth) + 1;
  const std::string depthPrefix = std::to_string(nextDepth) + "!";
  for (const std::string& candidate : candidateList) {
    if (visitedList.Contains(candidate)) continue;
    if (StringManager.FindText("mailto:", candidate, true, 1) > 0) continue;
    UrlParts parts = SplitUrl(candidate);
    if (HasSkippedExtension(skipExtList, parts)) continue;
    if (IsOffSiteHost(start, SiteHostOf(std::move(parts.Host)))) continue;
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
  return IsOffSiteHost(SiteHostOf(SplitUrl(startingUrl).Host), SiteHostOf(SplitUrl(url).Host));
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
