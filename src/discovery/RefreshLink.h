#pragma once
// The URL of a <meta http-equiv="refresh" content="N; url=..."> element, read the way
// browsers read the content attribute.

#include <string_view>

// The URL part of a refresh content: after the delay (digits and dots), a ";" or "," and
// an optional "url=" (any case, spaces around "="); quotes around the URL are dropped.
// Empty when the content names no URL (a plain "5" reloads the same page) or does not
// begin with a delay.
std::string_view RefreshUrl(std::string_view content);

// Whether the refresh happens at once: the delay's whole seconds are 0 ("0", "0.5", ".5"),
// as browsers count it. Search engines take such a page for a redirect to its URL.
bool RefreshIsInstant(std::string_view content);
