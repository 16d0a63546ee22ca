#pragma once
// The media type test of the page completion.

#include <string_view>

// Whether a Content-Type value names a page the crawl reads: its media type (the part
// before ";", trimmed, letter case ignored) is text/... or application/xhtml+xml.
bool IsPageMediaType(std::string_view contentType);
