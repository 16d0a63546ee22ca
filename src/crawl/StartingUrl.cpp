/*
 * Judges a typed address in two stages: the text is cleaned and its scheme tested, then
 * AddressProblem parses it and checks host and port, returning the reason for a refusal or an
 * empty string. The proxy checks use the same host and port tests, so a change to those reaches
 * both.
 */
#include "crawl/StartingUrl.h"

#include <cctype>
#include <charconv>

#include "discovery/Url.h"
#include "text/StrMan.h"

namespace {

// Capital letters are refused here, which is why ProxyHostProblem folds its host first.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// A host name of letters, digits, "-", "_" and dots (no empty label), or a bracketed IPv6
// address; IPv4 addresses are names of digits and dots here.
bool IsUsableHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // Four characters is the length of "[::]", the shortest IPv6 address in brackets.
    if (host.size() < 4 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    return true;
  }
  // One dot at the end passes, as in "example.com.".
  if (host.front() == '.' || host.find("..") != std::string_view::npos) return false;
  for (char c : host)
    if (!IsNameCharacter(c)) return false;
  return true;
}

constexpr const char* PortProblem = "the port must be a number from 1 to 65535";

// "80a" stops at the "a" and fails the end test, "70000" parses but fails the range, and more
// digits than a long can hold give an error.
bool IsPortNumber(std::string_view port) {
  long value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  return !port.empty() && error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// Why a cleaned http or https address cannot be crawled, or empty when it can.
std::string AddressProblem(std::string_view cleaned) {
  const TUrl url = TUrl::FromText(cleaned);
  if (url.IsEmpty()) {
    // A port of digits that the URL module refused is out of range.
    const std::size_t begin = cleaned.find("://");
    std::string_view authority = begin == std::string_view::npos ? std::string_view() : cleaned.substr(begin + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && colon > 0 && colon + 1 < authority.size() &&
        (authority.front() != '[' || authority.find(']') < colon) &&
        authority.substr(colon + 1).find_first_not_of("0123456789") == std::string_view::npos)
      return PortProblem;
    return "it has no host that can be read";
  }
  const std::string_view host = url.Host();
  if (!IsUsableHost(host)) return "the host \"" + std::string(host) + "\" is not a name or an address";
  // The authority of the normal form: "host" or "host:port" with a plain decimal port.
  const std::string& text = url.Text();
  const std::size_t hostBegin = url.Scheme().size() + 3;
  const std::string_view authority =
      std::string_view(text).substr(hostBegin, text.size() - url.PathAndQuery().size() - hostBegin);
  if (authority.size() > host.size()) {
    if (!IsPortNumber(authority.substr(host.size() + 1))) return PortProblem;
  }
  return {};
}

}  // namespace

TStartingUrlCheck CheckStartingUrl(std::string_view typed) {
  TStartingUrlCheck check;
  std::string text(TrimBlanks(typed));
  // Trimming comes first, or a leading blank would hide the "www" and outer spaces would turn into
  // "%20".
  if (text.starts_with("www")) text.insert(0, "http://");
  check.Url = EncodeSpaces(text);
  if (check.Url.starts_with("http:") || check.Url.starts_with("https:"))
    check.Problem = AddressProblem(check.Url);
  else
    check.Problem = "it is not an http or https URL";
  return check;
}

TStartingUrlCheck CheckSitemapUrl(std::string_view typed) {
  TStartingUrlCheck check;
  check.Url = std::string(TrimBlanks(typed));
  // The slashes are required here, while CheckStartingUrl accepts "http:" and leaves the rest to
  // AddressProblem.
  if (check.Url.starts_with("http://") || check.Url.starts_with("https://"))
    check.Problem = AddressProblem(check.Url);
  else
    check.Problem = "it is not an http or https URL";
  return check;
}

std::string ProxyHostProblem(std::string_view host) {
  if (host.empty()) return "no proxy host is given";
  // Only the copy is folded, so the message quotes the host as typed.
  std::string folded(host);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!IsUsableHost(folded)) return "the proxy host \"" + std::string(host) + "\" is not a name or an address";
  return {};
}

// Nothing is trimmed, so " 80" is refused: from_chars skips no blanks.
std::string ProxyPortProblem(std::string_view port) {
  if (!IsPortNumber(port)) return "the proxy port must be a number from 1 to 65535";
  return {};
}
