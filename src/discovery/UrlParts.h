#pragma once
// URL split and resolution of relative links: plain text assembly, exactly as the crawl
// relies on it (no case folding, no removal of "." or ".." segments).

#include <string>
#include <string_view>

struct UrlParts {
  std::string Protocol, UserName, Password, Host, Port, Path, Document, Params, Bookmark;
};

UrlParts SplitUrl(std::string_view url);
// The absolute URL of link on the page pageUrl, the link unchanged, or the empty string.
std::string ResolveLink(std::string_view pageUrl, std::string_view link);
std::string ParentPath(std::string_view path, int n);
int CountUpLevels(std::string_view link);

// What resolution takes from the page URL, split once for all links of a page.
struct TLinkBase {
  std::string PageUrl;   // returned for links that begin with "#"
  std::string Protocol;  // for links that begin with "//"
  std::string Origin;    // protocol "://" host, and ":" port when there is one
  std::string Path;      // the directory of the page, a last segment without "." included
};

TLinkBase MakeLinkBase(std::string_view pageUrl);
// Same result as ResolveLink(base.PageUrl, link).
std::string ResolveLink(const TLinkBase& base, std::string_view link);
