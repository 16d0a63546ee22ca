#include "discovery/UrlParts.h"

#include <algorithm>

namespace {

constexpr std::string_view::size_type None = std::string_view::npos;

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Where the query of the text after the authority starts (the first "?", or the first "="
// when there is no "?"; None when neither occurs) and how long its directory part is.
struct TPathPoints {
  std::string_view::size_type Query = None;
  std::string_view::size_type DirLength = 0;
};

TPathPoints PathPointsOf(std::string_view rest) {
  TPathPoints points;
  points.Query = rest.find('?');
  if (points.Query == None) points.Query = rest.find('=');
  for (auto i = points.Query == None ? rest.size() : points.Query; i > 0; --i) {
    if (IsSlash(rest[i - 1])) {
      points.DirLength = i;
      break;
    }
  }
  return points;
}

std::string_view DocumentOf(std::string_view rest, const TPathPoints& points) {
  const auto end = points.Query == None ? rest.size() : points.Query;
  return rest.substr(points.DirLength, end - points.DirLength);
}

// Query start, directory part, document and parameters of the text after the authority
// (or of the whole text when there is no protocol).
void SplitPathAndQuery(std::string_view rest, bool withProtocol, UrlParts& parts) {
  const TPathPoints points = PathPointsOf(rest);
  parts.Path.reserve(points.DirLength + 1);
  if (withProtocol) parts.Path.push_back('/');
  parts.Path.append(rest.data(), points.DirLength);
  parts.Document.assign(DocumentOf(rest, points));
  if (points.Query != None) parts.Params.assign(rest.substr(points.Query));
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

std::string_view UrlDocument(std::string_view url) {
  // As SplitUrl reads it, with a backslash taken for a slash where it is met.
  std::string_view rest = url;
  bool withProtocol = false;
  for (std::size_t i = 0; i + 2 < url.size(); ++i) {
    if (url[i] == ':' && IsSlash(url[i + 1]) && IsSlash(url[i + 2])) {
      rest = url.substr(i + 3);
      withProtocol = true;
      break;
    }
  }
  if (withProtocol) {
    std::size_t slash = 0;
    while (slash < rest.size() && !IsSlash(rest[slash])) ++slash;
    rest = slash == rest.size() ? std::string_view() : rest.substr(slash + 1);
  }
  const std::string_view document = DocumentOf(rest, PathPointsOf(rest));
  return withProtocol ? document.substr(0, document.find('#')) : document;
}
