#pragma once
// Text as a JSON string: quoted, with quotes, backslashes and control characters escaped.
// The bytes are passed on as they are otherwise (UTF-8 stays UTF-8).

#include <string>
#include <string_view>

inline void AppendJsonString(std::string& out, std::string_view text) {
  constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}
