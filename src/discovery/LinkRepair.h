#pragma once
// The step before RFC 3986 parsing: links as pages write them hold characters the RFC
// forbids. Browsers accept them, so the crawl does too, by writing them the way a
// browser sends them.

#include <string>
#include <string_view>

// The link as an RFC 3986 reference without its fragment:
// - tab, line feed and carriage return are removed, and leading and trailing codes 0 to
//   32 are dropped (as browsers do);
// - everything from the first "#" on is dropped (a fragment never names another page);
// - for http and https (a link with that scheme, or one without a scheme when
//   baseIsHttp), a backslash before the query is "/", as browsers read it; elsewhere it
//   is "%5C";
// - "%" not followed by two hex digits becomes "%25"; "%2E" becomes ".", so an escaped
//   dot segment is removed like a plain one;
// - "[" and "]" stay in the authority (an IPv6 address) and are escaped elsewhere;
// - every other byte that is not unreserved, reserved or "%" (controls, space, '"', "<",
//   ">", "\", "^", "`", "{", "|", "}", DEL and bytes 0x80 and above) becomes "%XX".
std::string RepairLink(std::string_view link, bool baseIsHttp);
// The same as a view: of link itself when it needs no more than trimming and its fragment
// dropped (most links), else of buffer, which then holds the repaired reference.
std::string_view RepairLink(std::string_view link, bool baseIsHttp, std::string& buffer);

// The part of link that RepairLink reads: the link with its leading codes 0 to 32 dropped,
// up to its first "#" (or, when it has none, with its trailing codes 0 to 32 dropped as
// well). Two links with the same key repair to the same reference, so a page's links
// need resolving once per key.
std::string_view RepairKey(std::string_view link);
