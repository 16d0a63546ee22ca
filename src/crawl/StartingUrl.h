#pragma once
// The checks of typed addresses, one for the window and the command line: the starting
// URL, where the site maps are published, and the proxy.

#include <string>
#include <string_view>

struct TStartingUrlCheck {
  // The address cleaned: blanks (codes 0 to 32) trimmed, "http://" put before a leading
  // "www", every space as "%20". The window shows it in the field even when it is refused.
  std::string Url;
  // Why it cannot be crawled; empty when it can.
  std::string Problem;

  bool Usable() const { return Problem.empty(); }
};

// Cleans the address and tells whether it can be crawled: it begins with "http:" or
// "https:" (exact letter case), has a host that is a name or an address, and a port, when
// one is given, from 1 to 65535.
TStartingUrlCheck CheckStartingUrl(std::string_view typed);

// The address the parts of a split site map are published at, blanks trimmed; usable when
// it is an http or https URL with a host that is a name or an address, and a port, when
// one is given, from 1 to 65535 (the starting URL's test, without its repairs).
TStartingUrlCheck CheckSitemapUrl(std::string_view typed);

// Why a proxy host cannot be used, or empty when it can: it is a host name or address
// (letters in either case), without a scheme, path or port.
std::string ProxyHostProblem(std::string_view host);
// Why a proxy port cannot be used, or empty when it is a whole number from 1 to 65535.
std::string ProxyPortProblem(std::string_view port);
