/*
 * Copies a URL in runs, breaking off only at bytes outside 0x21 to 0x7E, so "a b" goes out as "a",
 * the escape "%20" and "b".
 */
#include "output/UrlForFile.h"

#include "text/AsciiText.h"

void AppendFileUrl(std::string& out, std::string_view url) {
  std::size_t copied = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c > 0x20 && c < 0x7F) continue;
    out.append(url.substr(copied, i - copied));
    AppendPercentEscape(out, c);
    copied = i + 1;
  }
  out.append(url.substr(copied));
}

std::string FileUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  AppendFileUrl(out, url);
  return out;
}
