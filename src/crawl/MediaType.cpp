/*
 * Cuts a Content-Type value down to its bare lower-case media type before comparing it, so
 * "Text/HTML; charset=utf-8" passes as "text/html".
 */
#include "crawl/MediaType.h"

#include <string>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool IsPageMediaType(std::string_view contentType) {
  std::string_view media = contentType.substr(0, contentType.find(';'));
  while (!media.empty() && IsBlank(media.front())) media.remove_prefix(1);
  while (!media.empty() && IsBlank(media.back())) media.remove_suffix(1);
  std::string lower(media);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The size test refuses a bare "text/", which has no subtype.
  return (lower.starts_with("text/") && lower.size() > 5) || lower == "application/xhtml+xml";
}
