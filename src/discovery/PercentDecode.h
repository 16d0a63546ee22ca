#pragma once
#include <string>
#include <string_view>

// Decodes "%" escapes in one left-to-right pass; malformed escapes decode as the crawl
// has always decoded them (see the tests). "+" stays "+"; bytes are not combined.
std::string PercentDecode(std::string_view s);
