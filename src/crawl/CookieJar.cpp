/*
 * Reads cookies from a file of tab-separated lines and builds the Cookie header's value for a URL.
 * ReadFile loads the text, ReadText splits it into lines and counts the outcomes, and ReadLine
 * parses and judges a single line. The accepted cookies go into a jar that is sorted once, when it
 * is built, so HeaderFor just walks it and joins the cookies whose scheme, expiry, domain and path
 * fit.
 */
#include "crawl/CookieJar.h"

#include <libpsl.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "discovery/Url.h"
#include "text/AsciiText.h"

namespace {

// A token as RFC 6265 allows a cookie's name to be.
bool IsCookieName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return false;
    if (std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// A value that cannot end the header field or add a cookie of its own.
bool IsCookieValue(std::string_view value) {
  // An empty value passes, as do spaces and bytes from 0x80 up; CR and LF are below 0x20 and do
  // not.
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == ';') return false;
  }
  return true;
}

bool ReadFlag(std::string_view text, bool& flag) {
  if (EqualsAsciiNoCase(text, "TRUE")) flag = true;
  else if (EqualsAsciiNoCase(text, "FALSE")) flag = false;
  else return false;
  return true;
}

bool IsIpAddress(std::string_view host) {
  if (!host.empty() && host.front() == '[') return true;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Owns libpsl's list during one reading; copying is deleted because two owners would free it
// twice. Without a loaded list, no name counts as a public suffix.
class TPublicSuffixes {
 public:
  TPublicSuffixes() : List(psl_latest(nullptr)) {}
  ~TPublicSuffixes() { psl_free(List); }
  TPublicSuffixes(const TPublicSuffixes&) = delete;
  TPublicSuffixes& operator=(const TPublicSuffixes&) = delete;
  // Only the listed suffixes count: the implicit "*" rule would make every unknown name
  // (localhost, an intranet's host) a public suffix.
  bool Contains(const std::string& domain) const {
    return List != nullptr && psl_is_public_suffix2(List, domain.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE);
  }

 private:
  psl_ctx_t* List;
};

enum class TLineKind { Skip, Cookie, Bad, Expired, PublicSuffix };

// The tests of form come before those of expiry and suffix, so a malformed line is Bad even if its
// cookie has expired. After Bad, cookie may be half filled and must not be used.
TLineKind ReadLine(std::string_view line, std::int64_t now, const TPublicSuffixes& suffixes, TCookie& cookie) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > TCookieJar::MaxLineBytes) return TLineKind::Bad;
  constexpr std::string_view HttpOnly = "#HttpOnly_";  // curl's mark, before the domain
  // This test has to precede the one for comments, since the mark starts with "#" too and its
  // cookies would be skipped.
  if (line.substr(0, HttpOnly.size()) == HttpOnly) line.remove_prefix(HttpOnly.size());
  else if (!line.empty() && line.front() == '#') return TLineKind::Skip;
  if (line.find_first_not_of(" \t") == std::string_view::npos) return TLineKind::Skip;

  std::vector<std::string_view> fields;
  // Empty fields are kept: a line that ends in its sixth tab still has seven fields, the last an
  // empty value.
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 7) return TLineKind::Bad;
  std::string_view domain = fields[0];
  cookie = TCookie{};
  if (!ReadFlag(fields[1], cookie.Subdomains) || !ReadFlag(fields[3], cookie.Secure)) return TLineKind::Bad;
  if (!domain.empty() && domain.front() == '.') {
    domain.remove_prefix(1);
    // The leading dot outweighs the flag: ".a.example" with FALSE still covers subdomains.
    cookie.Subdomains = true;
  }
  if (domain.empty() || domain.find_first_of(" /:;") != std::string_view::npos || !IsCookieValue(domain))
    return TLineKind::Bad;
  cookie.Domain = LowerAscii(std::string(domain));
  if (fields[2].empty() || fields[2].front() != '/' || !IsCookieValue(fields[2])) return TLineKind::Bad;
  cookie.Path.assign(fields[2]);
  const std::string_view expires = fields[4];
  const auto [end, error] = std::from_chars(expires.data(), expires.data() + expires.size(), cookie.Expires);
  // from_chars stops at the first byte that is no digit, so "12x" is caught by comparing end. It
  // does accept a minus sign, hence the test for negative numbers.
  if (expires.empty() || error != std::errc() || end != expires.data() + expires.size() || cookie.Expires < 0)
    return TLineKind::Bad;
  if (!IsCookieName(fields[5]) || !IsCookieValue(fields[6])) return TLineKind::Bad;
  cookie.Name.assign(fields[5]);
  cookie.Value.assign(fields[6]);
  if (cookie.Expires != 0 && cookie.Expires <= now) return TLineKind::Expired;
  if (!IsIpAddress(cookie.Domain) && suffixes.Contains(cookie.Domain)) return TLineKind::PublicSuffix;
  return TLineKind::Cookie;
}

bool DomainMatches(const TCookie& cookie, std::string_view host) {
  if (host == cookie.Domain) return true;
  if (!cookie.Subdomains || IsIpAddress(host) || host.size() <= cookie.Domain.size()) return false;
  // For the domain a.example, the host b.a.example matches, but ba.example does not, as no dot
  // precedes the ending.
  return host.substr(host.size() - cookie.Domain.size()) == cookie.Domain &&
         host[host.size() - cookie.Domain.size() - 1] == '.';
}

bool PathMatches(const TCookie& cookie, std::string_view path) {
  const std::string& own = cookie.Path;
  if (path.substr(0, own.size()) != own) return false;
  // The path /docs covers /docs and /docs/a but not /docsearch. back() needs a path that is not
  // empty, which ReadLine ensures by asking for a leading slash.
  return path.size() == own.size() || own.back() == '/' || path[own.size()] == '/';
}

}  // namespace

TCookieJar::TCookieJar(std::vector<TCookie> cookies) : Cookies(std::move(cookies)) {
  // RFC 6265 5.4: cookies with longer paths are listed first.
  std::stable_sort(Cookies.begin(), Cookies.end(),
                   [](const TCookie& a, const TCookie& b) { return a.Path.size() > b.Path.size(); });
}

TCookieFileRead TCookieJar::ReadText(std::string_view text, std::int64_t now) {
  TCookieFileRead read;
  const TPublicSuffixes suffixes;
  std::vector<TCookie> cookies;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    // A last line without a newline takes the rest of the text, which ends the loop.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++lineNumber;
    TCookie cookie;
    switch (ReadLine(line, now, suffixes, cookie)) {
      case TLineKind::Skip: break;
      case TLineKind::Cookie: cookies.push_back(std::move(cookie)); break;
      case TLineKind::Expired: ++read.Expired; break;
      case TLineKind::PublicSuffix: ++read.PublicSuffix; break;
      case TLineKind::Bad:
        ++read.BadLines;
        if (read.FirstBadLine == 0) read.FirstBadLine = lineNumber;
        break;
    }
  }
  read.Cookies = cookies.size();
  read.Jar = std::make_shared<const TCookieJar>(std::move(cookies));
  return read;
}

TCookieFileRead TCookieJar::ReadFile(const std::string& path, std::int64_t now) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  // Only the state of file counts: an empty file sets the fail bit of text, yet is read as one
  // without cookies.
  if (!file || file.bad()) {
    TCookieFileRead failed;
    failed.Problem = "the cookie file " + path + " cannot be read";
    return failed;
  }
  return ReadText(text.str(), now);
}

std::string TCookieJar::HeaderFor(std::string_view url, std::int64_t now) const {
  const TUrl parsed = TUrl::FromText(url);
  if (parsed.IsEmpty() || Cookies.empty()) return {};
  const std::string_view host = parsed.Host();
  std::string_view path = parsed.PathAndQuery();
  // With the query left on, a cookie for /a would miss /a?x=1, because "?" and not "/" follows the
  // match.
  path = path.substr(0, path.find('?'));
  const bool https = parsed.Scheme() == "https";
  std::string header;
  for (const TCookie& cookie : Cookies) {
    if (cookie.Secure && !https) continue;
    // Expiry is tested again because now may have moved on since the file was read; 0 means that
    // the cookie has no expiry.
    if (cookie.Expires != 0 && cookie.Expires <= now) continue;
    if (!DomainMatches(cookie, host) || !PathMatches(cookie, path)) continue;
    if (!header.empty()) header += "; ";
    header.append(cookie.Name).append("=").append(cookie.Value);
  }
  return header;
}
