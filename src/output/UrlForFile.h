#pragma once
// The form in which a URL is written to every site-map file: ASCII only. Each byte that a
// URI may not hold as it is and that no markup escape could carry (non-ASCII bytes,
// control codes, space, DEL) is written percent-encoded, as RFC 3986 asks; escapes already
// in the URL ("%C3%BC") are kept as written, never decoded.

#include <string>
#include <string_view>

void AppendFileUrl(std::string& out, std::string_view url);
std::string FileUrl(std::string_view url);
