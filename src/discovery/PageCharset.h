#pragma once
// Which character set a page's bytes are in, by the HTML standard's order: a byte-order
// mark, else the charset of the Content-Type header, else the first <meta charset> or
// <meta http-equiv="Content-Type" content="...charset=..."> in the first 1,024 bytes, else
// UTF-8 when the bytes are well-formed UTF-8, else Windows-1252.

#include <cstddef>
#include <string_view>

enum class TCharsetSource { ByteOrderMark, Header, Meta, WellFormedUtf8, Fallback };

struct TPageCharset {
  std::string_view Encoding;  // an iconv name (see EncodingForLabel)
  TCharsetSource Source;
  std::size_t BomLength;  // bytes of the byte-order mark at the start, 0 when none
};

// wellFormedUtf8: whether bytes are well-formed UTF-8 (the caller has checked them).
TPageCharset DetectPageCharset(std::string_view bytes, std::string_view contentType, bool wellFormedUtf8);

// The label after "charset=" in a Content-Type value or a meta content attribute (quoted
// or not; empty when there is none).
std::string_view CharsetParameter(std::string_view text);
// The charset label of the first meta element that declares one in head (the caller cuts
// it to 1,024 bytes); empty when none does.
std::string_view MetaCharsetLabel(std::string_view head);
