#pragma once
// The split of a URL into its parts as the extension test reads them: plain text, no
// case folding, no removal of "." or ".." segments. Resolution and the normal form of
// URLs are the URL module's (Url.h).

#include <string>
#include <string_view>

struct UrlParts {
  std::string Protocol, UserName, Password, Host, Port, Path, Document, Params, Bookmark;
};

UrlParts SplitUrl(std::string_view url);
// SplitUrl(url).Document without the copies: a view into url.
std::string_view UrlDocument(std::string_view url);
