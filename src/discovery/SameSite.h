#pragma once
// Whether a host belongs to the crawled site, compared at label boundaries.

#include <string_view>

// True when host is on the site of startHost, letter case ignored:
// - it equals the starting host, or equals it once a leading "www." is taken from either;
// - it is a sub-domain: it ends with "." + the starting host without its "www.";
// - it is a parent domain that still holds a dot: the starting host ends with "." + it
//   ("example.com" for a start at "shop.example.com", but never "com").
// An IP address (IPv4 digits and dots, or a bracketed IPv6 address) and "localhost" match
// only themselves. An empty host is on no site.
bool IsSameSite(std::string_view startHost, std::string_view host);
