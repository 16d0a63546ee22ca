#pragma once
// The URL value of the crawl (RFC 3986). A link is turned into a TUrl once, when it is
// admitted: repaired (LinkRepair.h), resolved against its base (section 5.2) and put in
// normal form (sections 6.2.2 and 6.2.3). Its text is ASCII with percent-encoding and is
// the one form that is listed, queued, compared and sent on the wire; nothing decodes it
// again. Parsing, resolution and syntax normalisation are uriparser's; this module adds
// what the RFC leaves to the scheme: only http and https, the default port dropped, an
// empty path written as "/", and no fragment.
//
// Normal form:
//   scheme and host in lower case; ":80" (http) and ":443" (https) dropped, other ports
//   written as plain decimal numbers; an empty path is "/"; "." and ".." segments removed
//   (section 5.2.4); "%XX" with upper-case hex digits, and decoded where XX is an
//   unreserved character (ALPHA DIGIT "-" "." "_" "~"); the fragment dropped. Path case,
//   trailing slashes, other escapes and the query stay as written.

#include <cstddef>
#include <string>
#include <string_view>

class TUrl {
 public:
  // The empty value: no URL.
  TUrl() = default;

  // The normal form of an absolute http or https URL with a host; empty for anything else.
  static TUrl FromText(std::string_view text);

  bool IsEmpty() const { return Value.empty(); }
  // The listed, queued, compared and requested form.
  const std::string& Text() const { return Value; }
  std::string_view Scheme() const;  // "http" or "https"
  std::string_view Host() const;    // lower case; an IPv6 address keeps its brackets
  std::string_view PathAndQuery() const;  // from the path's "/" to the end

  friend bool operator==(const TUrl& a, const TUrl& b) { return a.Value == b.Value; }

 private:
  friend class TUrlBuilder;
  std::string Value;
  std::size_t HostBegin = 0, HostEnd = 0, PathBegin = 0;
};

// One base URL parsed once, for all the links of a page (or the Location of a response).
class TUrlResolver {
 public:
  // base should be an absolute http or https URL; when it is not, every link resolves
  // to the empty value except absolute http and https links.
  explicit TUrlResolver(std::string_view base);
  ~TUrlResolver();
  TUrlResolver(const TUrlResolver&) = delete;
  TUrlResolver& operator=(const TUrlResolver&) = delete;

  // The base itself in normal form (empty when it is not an http or https URL).
  const TUrl& Base() const { return BaseUrl; }

  // The normal form of link resolved against the base by RFC 3986 section 5.2 (strict:
  // a link with a scheme is absolute, "?q" keeps the document, "#f" is the base, a last
  // segment without "/" is a document). Empty when the result is not an http or https
  // URL with a host, or when the link cannot be read even after repair.
  TUrl Resolve(std::string_view link) const;
  // The same into url, whose storage is reused.
  void ResolveInto(std::string_view link, TUrl& url) const;

 private:
  struct TParsed;
  std::string BaseText;
  TParsed* Parsed = nullptr;  // the parsed base; null when it did not parse
  TUrl BaseUrl;
};

// TUrlResolver(base).Resolve(link): for one link, or a Location header against the URL
// that was requested.
TUrl ResolveUrl(std::string_view base, std::string_view link);
