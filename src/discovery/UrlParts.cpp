#include "discovery/UrlParts.h"

#include <algorithm>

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
