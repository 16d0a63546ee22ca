#pragma once
// Character sets of web pages: the labels pages use for them, and conversion of their
// bytes to UTF-8 through the C library's iconv.

#include <string>
#include <string_view>

// The encoding a charset label names, as the WHATWG Encoding standard reads labels
// (blanks around it and letter case do not count; "iso-8859-1" and "us-ascii" mean
// Windows-1252), given by its iconv name; empty for a label that names no encoding we read.
std::string_view EncodingForLabel(std::string_view label);
inline constexpr std::string_view Utf8Encoding = "UTF-8";
inline constexpr std::string_view Windows1252Encoding = "WINDOWS-1252";
// False for the encodings in which "<", "&" or a quote need not be that ASCII byte
// (UTF-16, ISO-2022-JP): a page in one is converted whole before it is scanned.
bool IsAsciiCompatible(std::string_view encoding);

// Converts text in one encoding to UTF-8. Bytes that do not convert become U+FFFD, so the
// result is always well-formed UTF-8. Not copyable: it owns an iconv descriptor.
class TTextDecoder {
 public:
  TTextDecoder() = default;
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder&) = delete;
  TTextDecoder& operator=(const TTextDecoder&) = delete;

  // Selects the encoding (an iconv name from EncodingForLabel); UTF-8 when iconv does not
  // know it.
  void SetEncoding(std::string_view encoding);
  const std::string& Encoding() const { return Name; }
  // Appends the UTF-8 form of bytes, a piece complete in itself (shift states start afresh).
  void AppendUtf8(std::string& out, std::string_view bytes);

 private:
  void Close();

  std::string Name = std::string(Utf8Encoding);
  void* Handle = nullptr;  // iconv_t; none for UTF-8
};
