/*
 * Settles which encoding a page's bytes are read as, going from the strongest evidence to the
 * weakest and stopping at the first that gives an encoding. DetectPageCharset drives it:
 * CharsetParameter takes the label from the header, and MetaCharsetLabel walks the markup tag by
 * tag and hands meta elements to MetaElementLabel. Within the markup one position p is passed down
 * and moved on by NextAttribute. Labels are views into the text passed in, so they live no longer
 * than it does.
 */
#include "discovery/PageCharset.h"

#include <string>

#include "text/Charset.h"

namespace {

constexpr std::size_t PrescanLength = 1024;

bool IsPrescanBlank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Needs at <= text.size(), or the unsigned subtraction wraps around, and lower already in lower
// case, as only text is folded.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view lower) {
  if (text.size() - at < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (LowerAscii(text[at + i]) != lower[i]) return false;
  return true;
}

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && StartsWithNoCase(text, 0, lower);
}

struct TAttribute {
  std::string_view Name, Value;
};

// The HTML standard's "get an attribute" of the prescan, from p; false at ">" or the end.
// Names are compared without case by the caller.
bool NextAttribute(std::string_view s, std::size_t& p, TAttribute& attribute) {
  while (p < s.size() && (IsPrescanBlank(s[p]) || s[p] == '/')) ++p;
  // p stays on the ">", so the caller has to step over it.
  if (p >= s.size() || s[p] == '>') return false;
  const std::size_t nameBegin = p;
  while (p < s.size() && !IsPrescanBlank(s[p]) && s[p] != '/' && s[p] != '>' && (s[p] != '=' || p == nameBegin)) ++p;
  // A "=" in first place belongs to the name, so "=a=b" reads as name "=a" with value "b", and p
  // always moves on.
  attribute = {s.substr(nameBegin, p - nameBegin), {}};
  while (p < s.size() && IsPrescanBlank(s[p])) ++p;
  // An attribute without a value: p is already at the start of the next one.
  if (p >= s.size() || s[p] != '=') return true;
  ++p;
  while (p < s.size() && IsPrescanBlank(s[p])) ++p;
  if (p >= s.size()) return true;
  if (s[p] == '"' || s[p] == '\'') {
    const char quote = s[p++];
    const std::size_t close = s.find(quote, p);
    if (close == std::string_view::npos) {
      // The value runs past the bytes looked at: it does not count.
      p = s.size();
      return false;
    }
    attribute.Value = s.substr(p, close - p);
    p = close + 1;
    return true;
  }
  const std::size_t valueBegin = p;
  while (p < s.size() && !IsPrescanBlank(s[p]) && s[p] != '>') ++p;
  // A value cut off by the end of the bytes looked at does not count: "iso-8859-15" cut
  // after 1,024 bytes must not read as "iso-8859-1".
  if (p >= s.size()) return false;
  attribute.Value = s.substr(valueBegin, p - valueBegin);
  return true;
}

// The label a meta element's attributes declare (from p, after "<meta"); empty when none.
std::string_view MetaElementLabel(std::string_view s, std::size_t& p) {
  // The seen flags make the first of repeated attributes count. A label from content is
  // provisional (needPragma), while one from charset replaces it and stands alone.
  bool gotPragma = false, seenHttpEquiv = false, seenContent = false, seenCharset = false;
  bool needPragma = false;
  std::string_view label;
  TAttribute attribute;
  while (NextAttribute(s, p, attribute)) {
    if (!seenHttpEquiv && EqualsNoCase(attribute.Name, "http-equiv")) {
      seenHttpEquiv = true;
      gotPragma = EqualsNoCase(attribute.Value, "content-type");
    } else if (!seenContent && EqualsNoCase(attribute.Name, "content")) {
      seenContent = true;
      if (!seenCharset) {
        const std::string_view found = CharsetParameter(attribute.Value);
        if (!found.empty()) {
          label = found;
          needPragma = true;
        }
      }
    } else if (!seenCharset && EqualsNoCase(attribute.Name, "charset")) {
      seenCharset = true;
      label = attribute.Value;
      needPragma = false;
    }
  }
  // Tested only after the last attribute, because http-equiv may be written after content.
  if (needPragma && !gotPragma) return {};
  return label;
}

}  // namespace

std::string_view CharsetParameter(std::string_view text) {
  std::size_t p = 0;
  for (;;) {
    while (p < text.size() && !StartsWithNoCase(text, p, "charset")) ++p;
    if (p >= text.size()) return {};
    p += 7;
    while (p < text.size() && IsPrescanBlank(text[p])) ++p;
    if (p >= text.size()) return {};
    // The search goes on from here without skipping a character, so in "charset charset=utf-8" the
    // second word is found at position 8 and gives "utf-8".
    if (text[p] != '=') continue;
    ++p;
    while (p < text.size() && IsPrescanBlank(text[p])) ++p;
    if (p >= text.size()) return {};
    if (text[p] == '"' || text[p] == '\'') {
      const char quote = text[p];
      const std::size_t close = text.find(quote, p + 1);
      // A quote that is never closed gives no label rather than the rest of the text.
      if (close == std::string_view::npos) return {};
      return text.substr(p + 1, close - p - 1);
    }
    const std::size_t begin = p;
    while (p < text.size() && !IsPrescanBlank(text[p]) && text[p] != ';') ++p;
    return text.substr(begin, p - begin);
  }
}

std::string_view MetaCharsetLabel(std::string_view s) {
  std::size_t p = 0;
  while (p < s.size()) {
    if (s.compare(p, 4, "<!--") == 0) {
      // The search starts inside the opening "<!--", so "<!-->" is a whole comment: its two dashes
      // serve both ends.
      const std::size_t close = s.find("-->", p + 2);
      if (close == std::string_view::npos) return {};
      p = close + 3;
    } else if (StartsWithNoCase(s, p, "<meta") && p + 5 < s.size() && (IsPrescanBlank(s[p + 5]) || s[p + 5] == '/')) {
      // Leaves p on the blank or "/" after the name, which NextAttribute skips.
      p += 5;
      const std::string_view label = MetaElementLabel(s, p);
      // A label without a known encoding does not end the scan; a later meta element may still
      // declare a usable one.
      if (!label.empty() && !EncodingForLabel(label).empty()) return label;
    } else if (s[p] == '<' && p + 1 < s.size() &&
               (((s[p + 1] | 0x20) >= 'a' && (s[p + 1] | 0x20) <= 'z') ||
                (s[p + 1] == '/' && p + 2 < s.size() && ((s[p + 2] | 0x20) >= 'a' && (s[p + 2] | 0x20) <= 'z')))) {
      // Any other tag: its name, then its attributes, so a ">" inside quotes does not end it.
      while (p < s.size() && !IsPrescanBlank(s[p]) && s[p] != '>') ++p;
      TAttribute attribute;
      while (NextAttribute(s, p, attribute)) {
      }
      // Steps over the ">". When the tag was cut off, p ends up past the end, which stops the
      // outer loop.
      ++p;
    } else if (s.compare(p, 2, "<!") == 0 || s.compare(p, 2, "</") == 0 || s.compare(p, 2, "<?") == 0) {
      const std::size_t close = s.find('>', p + 2);
      if (close == std::string_view::npos) return {};
      p = close + 1;
    } else {
      ++p;
    }
  }
  return {};
}

TPageCharset DetectPageCharset(std::string_view bytes, std::string_view contentType, bool wellFormedUtf8) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {Utf8Encoding, TCharsetSource::ByteOrderMark, 3};
  if (bytes.substr(0, 2) == "\xFE\xFF") return {"UTF-16BE", TCharsetSource::ByteOrderMark, 2};
  if (bytes.substr(0, 2) == "\xFF\xFE") return {"UTF-16LE", TCharsetSource::ByteOrderMark, 2};
  const std::string_view fromHeader = EncodingForLabel(CharsetParameter(contentType));
  // An unknown label in the header counts as none, so the page's own declaration gets its turn.
  if (!fromHeader.empty()) return {fromHeader, TCharsetSource::Header, 0};
  std::string_view fromMeta = EncodingForLabel(MetaCharsetLabel(bytes.substr(0, PrescanLength)));
  if (!fromMeta.empty()) {
    // A page that could say so in ASCII is not in UTF-16.
    if (fromMeta == "UTF-16LE" || fromMeta == "UTF-16BE") fromMeta = Utf8Encoding;
    return {fromMeta, TCharsetSource::Meta, 0};
  }
  // Asked only after header and meta, so a declared encoding wins even over bytes that happen to
  // be well-formed UTF-8.
  if (wellFormedUtf8) return {Utf8Encoding, TCharsetSource::WellFormedUtf8, 0};
  return {Windows1252Encoding, TCharsetSource::Fallback, 0};
}
