#pragma once
// Helpers the site-map writers share for handling template text.

#include <string>
#include <string_view>

// Every occurrence of the placeholder, letter case ignored, replaced by the text.
std::string FillPlaceholder(std::string_view placeholder, std::string_view text, std::string_view source);
// The text split into lines at CR, LF or CR LF and joined again with CR LF after every line.
std::string RejoinLines(std::string_view text);
