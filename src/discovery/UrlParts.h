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
