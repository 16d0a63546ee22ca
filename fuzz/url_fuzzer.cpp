// SplitUrl, the URL module (resolution and normal form) and AdmitPageLinks on arbitrary
// text. The input is split at line feeds: page URL, starting URL, then the page's raw
// links; the first byte picks settings, and its top bit also makes the first link the
// page's base href.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/LinkAdmission.h"
#include "discovery/LinkRepair.h"
#include "discovery/SameSite.h"
#include "discovery/Url.h"
#include "discovery/UrlParts.h"
#include "text/StrMan.h"

namespace {

std::size_t FieldLength(const UrlParts& p) {
  return p.Protocol.size() + p.UserName.size() + p.Password.size() + p.Host.size() + p.Port.size() +
         p.Path.size() + p.Document.size() + p.Params.size() + p.Bookmark.size();
}

void Check(bool condition) {
  if (!condition) std::abort();
}

TStringList SplitAtLineFeeds(std::string_view text) {
  TStringList pieces;
  while (true) {
    const auto lf = text.find('\n');
    pieces.emplace_back(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return pieces;
}

const TSortedStringList& SkipExtensions() {
  static const TSortedStringList list = [] {
    TSortedStringList l;
    for (const std::string& line : SplitLines(DefaultSkipExtensionsText)) l.Add(line);
    return l;
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  TStringList pieces = SplitAtLineFeeds(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string pageUrl = pieces[0];
  TAdmissionSettings settings;
  settings.StartingUrl = pieces.size() > 1 ? pieces[1] : pageUrl;
  TStringList links(pieces.begin() + (pieces.size() > 1 ? 2 : 1), pieces.end());

  // Every part is a piece of the URL; only Path adds a "/" of its own.
  for (const std::string& url : pieces) {
    const UrlParts parts = SplitUrl(url);
    Check(FieldLength(parts) <= url.size() + 1);
    Check(UrlDocument(url) == parts.Document);
  }

  // A normal form is ASCII without blanks or fragment, and normalising it again, or
  // resolving it against any base, gives it back unchanged.
  auto checkNormal = [](const TUrl& url) {
    if (url.IsEmpty()) return;
    const std::string& text = url.Text();
    for (char c : text) Check(c > 32 && c < 127 && c != '#' && c != '\\');
    Check(url.Scheme() == "http" || url.Scheme() == "https");
    Check(!url.Host().empty() && !url.PathAndQuery().empty() && url.PathAndQuery().front() == '/');
    Check(TUrl::FromText(text) == url);
    Check(ResolveUrl("http://other.example/x/y", text) == url);
    Check(IsSameSite(url.Host(), url.Host()));
  };
  const TUrlResolver resolver(pageUrl);
  checkNormal(resolver.Base());
  for (const std::string& link : links) {
    const TUrl resolved = resolver.Resolve(link);
    checkNormal(resolved);
    checkNormal(TUrl::FromText(link));
    Check(resolved == ResolveUrl(pageUrl, link));
    // Links with the same repair key repair alike: the key followed by a fragment
    // repairs as the link itself.
    const std::string keyed = std::string(RepairKey(link)) + "#";
    Check(RepairLink(link, true) == RepairLink(keyed, true));
    Check(RepairLink(link, false) == RepairLink(keyed, false));
    std::string buffer = "stale";
    Check(RepairLink(link, true, buffer) == RepairLink(link, true));
    // A plain path resolves without the parser, exactly as the parser resolves it once its
    // letters are escaped (which the normal form decodes again).
    const std::string_view plain = RepairKey(link);
    const bool isPlain = !plain.empty() && plain.substr(0, 2) != "//" && plain.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/") == std::string_view::npos;
    if (isPlain) {
      std::string escaped;
      for (const char c : plain) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
          static constexpr char Hex[] = "0123456789ABCDEF";
          escaped += '%';
          escaped += Hex[static_cast<unsigned char>(c) >> 4];
          escaped += Hex[static_cast<unsigned char>(c) & 15];
        } else {
          escaped += c;
        }
      }
      Check(resolved.Text() == resolver.Resolve(escaped).Text());
      Check(resolved.Host() == resolver.Resolve(escaped).Host());
    }
  }
  (void)IsSameSite(pageUrl, settings.StartingUrl);

  settings.NoDepthLimit = flags & 1;
  settings.DepthLimit = (flags >> 1) & 3;
  settings.MustContainAll = flags & 8;
  settings.MustNotContainAll = flags & 16;
  if ((flags & 32) && !links.empty()) settings.MustContainList = {links.back().substr(0, 3)};
  if ((flags & 64) && links.size() > 1) settings.MustNotContainList = {links.front().substr(0, 2), "x"};
  const int pageDepth = (flags & 128) ? 2147483647 : 1;

  TSortedStringList visited{TLetterCase::Exact};
  visited.Add(pageUrl);
  TStringList candidates{"stale"};
  TSortedStringList admitted{TLetterCase::Exact};
  const std::string baseHref = (flags & 128) && !links.empty() ? links.front() : std::string();
  AdmitPageLinks(links, pageUrl, pageDepth, settings, visited, SkipExtensions(), candidates, admitted, baseHref);
  Check(candidates.size() == links.size());
  // A link that is resolved gets the candidate it would get alone (repeats share work).
  for (std::size_t i = 0; i < links.size() && baseHref.empty(); ++i) {
    const std::string& link = links[i];
    if (link.empty() || link.front() == '#' || StringManager.FindText("mailto:", link, true, 1) > 0) continue;
    Check(candidates[i] == resolver.Resolve(link).Text());
  }
  Check(admitted.Count() <= links.size());
  for (const std::string& url : admitted) {
    Check(!visited.Contains(url));
    Check(!IsOffSite(settings.StartingUrl, url));
    Check(!IsExcludedSite(url) && !HasSkippedExtension(SkipExtensions(), url));
    Check(PassesUrlFilter(settings, url));
    Check(url.find('#') == std::string::npos && url.find(' ') == std::string::npos);
  }
  return 0;
}
