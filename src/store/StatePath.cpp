// The default place of a site's store.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "discovery/Url.h"
#include "store/CrawlStore.h"

namespace {
// Only letters, digits, dots and hyphens reach the file name; anything else (the brackets
// and colons of an IPv6 address) becomes "_".
std::string FileNamePart(std::string_view text) {
  std::string part(text);
  for (char& c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!plain) c = '_';
  }
  return part;
}

// The port the URL names, else its scheme's default.
std::string PortOf(const TUrl& url) {
  const std::string_view text = url.Text();
  const std::size_t afterHost = url.Scheme().size() + 3 + url.Host().size();
  if (afterHost < text.size() && text[afterHost] == ':') {
    const std::size_t end = text.find('/', afterHost);
    return std::string(text.substr(afterHost + 1, end == std::string_view::npos ? end : end - afterHost - 1));
  }
  return url.Scheme() == "https" ? "443" : "80";
}
}  // namespace

std::string DefaultStatePath(std::string_view startingUrl) {
  const TUrl url = TUrl::FromText(startingUrl);
  if (url.IsEmpty() || url.Host().empty()) return {};
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return base + "/varnholt-sitemap/sites/" + FileNamePart(url.Scheme()) + "_" + FileNamePart(url.Host()) + "_" +
         FileNamePart(PortOf(url)) + ".sqlite";
}

bool MakeStateFolders(const std::string& storePath) {
  for (std::size_t slash = storePath.find('/', 1); slash != std::string::npos; slash = storePath.find('/', slash + 1)) {
    const std::string folder = storePath.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}
