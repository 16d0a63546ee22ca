#include "discovery/UrlParts.h"

#include <algorithm>

#include "text/StrMan.h"

namespace {

constexpr std::string_view::size_type None = std::string_view::npos;

// Query start, directory part, document and parameters of the text after the authority
// (or of the whole text when there is no protocol). The query starts at the first "?",
// or at the first "=" when there is no "?".
void SplitPathAndQuery(std::string_view rest, bool withProtocol, UrlParts& parts) {
  auto query = rest.find('?');
  if (query == None) query = rest.find('=');
  auto lastSlash = query != None ? rest.rfind('/', query) : rest.rfind('/');
  std::string_view::size_type dirLength = lastSlash == None ? 0 : lastSlash + 1;

  parts.Path.reserve(dirLength + 1);
  if (withProtocol) parts.Path.push_back('/');
  parts.Path.append(rest.data(), dirLength);
  std::string_view beforeQuery = query != None ? rest.substr(0, query) : rest;
  parts.Document.assign(beforeQuery.substr(std::min(dirLength, beforeQuery.size())));
  if (query != None) parts.Params.assign(rest.substr(query));
}

// Moves the text after the first "#" of field into Bookmark; field keeps the text before it.
void MoveBookmark(std::string& field, std::string& bookmark) {
  auto hash = field.find('#');
  if (hash == std::string::npos) return;
  bookmark = field.substr(hash + 1);
  field.resize(hash);
}

}  // namespace

UrlParts SplitUrl(std::string_view url) {
  // Backslashes count as slashes; most URLs have none and are read in place.
  std::string converted;
  std::string_view text = url;
  if (url.find('\\') != None) {
    converted.assign(url);
    std::replace(converted.begin(), converted.end(), '\\', '/');
    text = converted;
  }

  UrlParts parts;
  auto marker = text.find("://");
  if (marker == None) {
    SplitPathAndQuery(text, false, parts);
  } else {
    parts.Protocol.assign(text.substr(0, marker));
    std::string_view rest = text.substr(marker + 3);
    std::string_view authority = rest;
    auto slash = rest.find('/');
    if (slash == None) {
      rest = {};
    } else {
      authority = rest.substr(0, slash);
      rest = rest.substr(slash + 1);
    }
    auto at = authority.find('@');
    if (at != None) {
      std::string_view userInfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      auto colon = userInfo.find(':');
      parts.UserName.assign(userInfo.substr(0, colon));
      if (colon != None && !parts.UserName.empty()) parts.Password.assign(userInfo.substr(colon + 1));
    }
    auto colon = authority.find(':');
    parts.Host.assign(authority.substr(0, colon));
    if (colon != None) parts.Port.assign(authority.substr(colon + 1));

    SplitPathAndQuery(rest, true, parts);
    MoveBookmark(parts.Document, parts.Bookmark);
  }
  if (parts.Bookmark.empty()) MoveBookmark(parts.Params, parts.Bookmark);
  return parts;
}

TLinkBase MakeLinkBase(std::string_view pageUrl) {
  UrlParts page = SplitUrl(pageUrl);
  TLinkBase base;
  base.PageUrl.assign(pageUrl);
  base.Protocol = page.Protocol;
  // A last segment without a dot names a directory.
  base.Path = page.Path;
  if (!page.Document.empty() && page.Document.find('.') == std::string::npos) {
    base.Path += page.Document;
    base.Path += '/';
  }
  base.Origin = page.Protocol + "://" + page.Host;
  if (!page.Port.empty()) {
    base.Origin += ':';
    base.Origin += page.Port;
  }
  return base;
}

namespace {

bool BeginsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Whether SplitUrl finds a protocol: text before the first "://", backslashes read as slashes.
bool HasProtocol(std::string_view link) {
  for (std::size_t i = 0; i + 2 < link.size(); ++i) {
    if (link[i] == ':' && IsSlash(link[i + 1]) && IsSlash(link[i + 2])) return i > 0;
  }
  return false;
}

// A protocol of at most four characters before "://", or "https://" at the very start.
bool IsAbsoluteLink(std::string_view link) {
  if (BeginsWithNoCase(link, "https://")) return true;
  return HasProtocol(link) && StringManager.FindExact("://", link, 1) < 6;
}

}  // namespace

std::string ResolveLink(const TLinkBase& base, std::string_view link) {
  if (link.empty()) return {};
  if (link.front() == '#') return base.PageUrl;
  if (StringManager.FindText("mailto:", link, true, 1) > 0) return std::string(link);
  if (IsAbsoluteLink(link)) return std::string(link);

  const char second = link.size() > 1 ? link[1] : '\0';
  if (link.front() != '.' && link.front() != '/') return base.Origin + base.Path + std::string(link);
  if (link.front() == '/' && second != '/') return base.Origin + std::string(link);
  if (link.front() == '/') return base.Protocol + ":" + std::string(link);
  if (second == '/') return base.Origin + base.Path + StringManager.TextFrom(link, 3);
  if (second == '.') {
    const int upLevels = CountUpLevels(link);
    const long long restStart = 3LL * upLevels + 1;
    std::string rest = restStart > static_cast<long long>(link.size())
                           ? std::string()
                           : StringManager.TextFrom(link, static_cast<int>(restStart));
    return base.Origin + ParentPath(base.Path, upLevels) + rest;
  }
  return {};
}

std::string ResolveLink(std::string_view pageUrl, std::string_view link) {
  if (link.empty()) return {};
  return ResolveLink(MakeLinkBase(pageUrl), link);
}

std::string ParentPath(std::string_view path, int n) {
  static const TCharSet slash = MakeCharSet("/");
  TStringList segments;
  StringManager.SplitText(path, segments, slash);
  const long long count = static_cast<long long>(segments.size());
  const long long keep = std::min(count, count - n);
  std::string result = "/";
  for (long long i = 0; i < keep; ++i) {
    result += segments[static_cast<std::size_t>(i)];
    result += '/';
  }
  return result;
}

int CountUpLevels(std::string_view link) {
  const std::string rest = StringManager.TextAfterLast("../", link);
  return static_cast<int>((link.size() - rest.size()) / 3);
}
