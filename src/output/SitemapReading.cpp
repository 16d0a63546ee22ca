/*
 * Reads the URLs out of a site map given as bytes, which may be gzip data, XML or plain text.
 * ReadSitemapFile checks the size, inflates, drops a byte order mark and lets the first non-blank
 * byte choose: '<' goes to TSitemapXmlReader, the rest to ReadTextSitemap. Both put URLs in
 * Locations and remarks in Problems, under the same limits on URL length and count. A fault found
 * in XML refuses the whole file, while a text list just loses its bad lines unless it holds a zero
 * byte or no URL at all.
 */
#include "output/SitemapReading.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "output/Gzip.h"

namespace {

// Elements nested deeper than this refuse the file: a site map needs three levels, and a
// file of nothing but opening tags would otherwise make a stack as large as itself.
constexpr std::size_t MaxElementDepth = 32;

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Tells the URLs left out beyond the protocol's count and the crawl's length.
void TellLimits(TSitemapFile& file, std::size_t leftOut, std::size_t tooLong) {
  if (leftOut > 0)
    file.Problems.push_back("more than " + std::to_string(MaxSitemapFileUrls) + " URLs: " + std::to_string(leftOut) +
                            " left out");
  if (tooLong > 0)
    file.Problems.push_back(Count(tooLong, "URL", "URLs") + " longer than " + std::to_string(MaxSitemapUrlBytes) +
                            " bytes left out");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "<!DOCTYPE html" in any letter case: what a web page answers in place of a site map.
bool IsHtmlDoctype(std::string_view markup) {
  constexpr std::string_view Doctype = "<!doctype html";
  // The size must exceed the 14 bytes of the doctype, as the byte after them is read below; that
  // byte has to end the word, so "<!DOCTYPE html5>" is no match.
  if (markup.size() <= Doctype.size()) return false;
  for (std::size_t i = 0; i < Doctype.size(); ++i) {
    const char c = markup[i] >= 'A' && markup[i] <= 'Z' ? static_cast<char>(markup[i] | 0x20) : markup[i];
    if (c != Doctype[i]) return false;
  }
  const char after = markup[Doctype.size()];
  return IsBlank(after) || after == '>';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The name without its namespace prefix: "sm:loc" -> "loc".
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Writes one code point as one to four bytes, with six bits in each trailing byte: 0xE9 gives 0xC3
// 0xA9. The value must be within Unicode's range and no surrogate, which ReferencedCharacter
// ensures.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text of one reference without its "&" and ";": "amp", "#38", "#x26". None for any
// other name, as no entity is declared without a DTD.
std::optional<std::uint32_t> ReferencedCharacter(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  // from_chars stops at the first byte that is no digit, so end is compared with the end of the
  // digits: "#38x" is refused rather than read as 38. An overflow comes back as an error.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // Zero is no XML character, and surrogates and values past 0x10FFFF have no valid UTF-8 form.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return code;
}

// Walks the text once, with At as the position and Open as the stack of open elements, from which
// InLoc tells whether text belongs to a URL. The names on the stack are views into the text passed
// in, which must outlive the reader. Read moves File out, so a reader serves one call.
class TSitemapXmlReader {
 public:
  explicit TSitemapXmlReader(std::string_view text) : Text(text) {}

  TSitemapFile Read() {
    // Each pass moves At forward or sets Refusal, so the loop ends.
    while (Refusal.empty() && At < Text.size()) {
      if (Text[At] == '<') ReadMarkup();
      else ReadText();
    }
    if (Refusal.empty() && !Open.empty()) Refuse("the element <" + std::string(Open.back()) + "> is not closed");
    if (Refusal.empty() && RootName.empty()) Refuse("no element");
    if (!Refusal.empty()) {
      File.Kind = TSitemapFileKind::Refused;
      // URLs read before the fault are dropped too, so that a broken file does not pass for a
      // shorter one.
      File.Locations.clear();
      File.Problems.insert(File.Problems.begin(), std::move(Refusal));
    }
    TellLimits(File, LeftOut, TooLong);
    return std::move(File);
  }

 private:
  void Refuse(std::string why) {
    // The first reason is kept; a later one could be a mere effect of it.
    if (Refusal.empty()) Refusal = std::move(why);
  }
  void NotWellFormed(std::string_view what) {
    Refuse("not well-formed XML at byte " + std::to_string(At) + ": " + std::string(what));
  }

  // Moves past the first `end` from At; false (and the file refused) when there is none.
  bool SkipPast(std::string_view end, std::string_view what) {
    // When the search fails, At stays at the start of the construct, so the message gives the byte
    // where it opens.
    const std::size_t found = Text.find(end, At);
    if (found == std::string_view::npos) {
      NotWellFormed(std::string(what) + " is not closed");
      return false;
    }
    At = found + end.size();
    return true;
  }

  void ReadMarkup() {
    const std::string_view rest = Text.substr(At);
    if (rest.starts_with("<?")) {
      SkipPast("?>", "a processing instruction");
    } else if (rest.starts_with("<!--")) {
      SkipPast("-->", "a comment");
    } else if (rest.starts_with("<![CDATA[")) {
      const std::size_t begin = At + 9;
      if (!SkipPast("]]>", "a CDATA section")) return;
      if (!InRoot()) return NotWellFormed("text outside the root element");
      // Copied as it stands, since '&' starts no reference in CDATA. At is now past "]]>", hence
      // the 3: begin 109 and At 123 give 11 bytes.
      if (InLoc()) Loc.append(Text.substr(begin, At - 3 - begin));
    } else if (IsHtmlDoctype(rest)) {
      // Tested before the DTD branch, which would otherwise tell the user of a DTD when the file
      // is a web page.
      Refuse("not a site map: an HTML page");
    } else if (rest.starts_with("<!DOCTYPE") || rest.starts_with("<!ENTITY")) {
      Refuse("it holds a document type declaration (DTD) or an entity declaration; a site map needs none, "
             "and the file is not read");
    } else if (rest.starts_with("</")) {
      ReadEndTag();
    } else {
      ReadStartTag();
    }
  }

  std::string_view ReadName() {
    const std::size_t begin = At;
    while (At < Text.size() && !IsBlank(Text[At]) && Text[At] != '>' && Text[At] != '/' && Text[At] != '=' &&
           Text[At] != '<')
      ++At;
    return Text.substr(begin, At - begin);
  }

  void ReadStartTag() {
    ++At;
    const std::string_view name = ReadName();
    if (name.empty()) return NotWellFormed("a '<' that starts no element");
    // RootName stays set once the root is closed, so an empty stack here means a second root.
    if (!RootName.empty() && Open.empty()) return NotWellFormed("a second root element <" + std::string(name) + ">");
    // Attributes are skipped; a quoted value may hold '>' and '/'.
    bool empty = false;
    for (;;) {
      if (At >= Text.size()) return NotWellFormed("the tag <" + std::string(name) + "> is not closed");
      const char c = Text[At];
      if (c == '"' || c == '\'') {
        // Looks for the same quote that opened the value, so the other kind may stand inside it.
        const std::size_t close = Text.find(c, At + 1);
        if (close == std::string_view::npos) return NotWellFormed("an attribute value is not closed");
        At = close + 1;
      } else if (c == '<') {
        return NotWellFormed("a '<' inside the tag <" + std::string(name) + ">");
      } else if (c == '>') {
        ++At;
        break;
      } else if (c == '/' && At + 1 < Text.size() && Text[At + 1] == '>') {
        At += 2;
        empty = true;
        break;
      } else {
        ++At;
      }
    }
    // The root decides Kind, by which InLoc chooses the entry name it expects.
    if (RootName.empty()) {
      RootName = LocalName(name);
      if (RootName == "urlset") File.Kind = TSitemapFileKind::UrlSet;
      else if (RootName == "sitemapindex") File.Kind = TSitemapFileKind::Index;
      else return Refuse("not a site map: its root element is <" + std::string(name) + ">");
    }
    // An empty element is not pushed, as no end tag will pop it; <loc/> therefore gives no URL.
    if (empty) return;
    if (Open.size() >= MaxElementDepth) return Refuse("elements nested deeper than " + std::to_string(MaxElementDepth));
    Open.push_back(name);
    // True just when the element pushed above is a loc of an entry. A child of loc makes the depth
    // four, so the text gathered before it stays.
    if (InLoc()) Loc.clear();
  }

  void ReadEndTag() {
    At += 2;
    const std::string_view name = ReadName();
    while (At < Text.size() && IsBlank(Text[At])) ++At;
    if (At >= Text.size() || Text[At] != '>') return NotWellFormed("the end tag </" + std::string(name) + "> is not closed");
    ++At;
    // Compared with the prefix included: </loc> does not close <sm:loc>.
    if (Open.empty() || Open.back() != name) return NotWellFormed("the end tag </" + std::string(name) + "> closes no open element");
    // Must come before pop_back, after which InLoc no longer sees the loc.
    if (InLoc()) TakeLoc();
    Open.pop_back();
  }

  void ReadText() {
    const std::size_t end = std::min(Text.find('<', At), Text.size());
    const std::string_view text = Text.substr(At, end - At);
    if (!InRoot()) {
      if (!Trimmed(text).empty()) return NotWellFormed("text outside the root element");
      At = end;
      return;
    }
    // Text elsewhere is skipped without decoding, so a stray '&' in it does not refuse the file.
    if (!InLoc()) {
      At = end;
      return;
    }
    // Copies the runs between references and decodes the references: "a&amp;b" appends "a", then
    // '&', then "b".
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] != '&') {
        const std::size_t amp = std::min(text.find('&', i), text.size());
        Loc.append(text.substr(i, amp - i));
        i = amp;
        continue;
      }
      const std::size_t semicolon = text.find(';', i);
      const std::optional<std::uint32_t> code =
          semicolon == std::string_view::npos ? std::nullopt : ReferencedCharacter(text.substr(i + 1, semicolon - i - 1));
      if (!code) {
        // Moves At to the '&' itself so that the message names its byte.
        At += i;
        return NotWellFormed("a '&' that is no predefined or character reference (no entity is declared)");
      }
      AppendUtf8(Loc, *code);
      i = semicolon + 1;
    }
    At = end;
  }

  bool InRoot() const { return !Open.empty(); }
  // Inside urlset/url/loc or sitemapindex/sitemap/loc.
  bool InLoc() const {
    if (Open.size() != 3 || LocalName(Open[2]) != "loc") return false;
    const std::string_view entry = LocalName(Open[1]);
    return File.Kind == TSitemapFileKind::UrlSet ? entry == "url" : entry == "sitemap";
  }

  void TakeLoc() {
    const std::string_view loc = Trimmed(Loc);
    if (loc.empty()) return;
    // Length is tested first, so an overlong URL beyond the count is told as too long and not as
    // left out.
    if (loc.size() > MaxSitemapUrlBytes) ++TooLong;
    else if (File.Locations.size() >= MaxSitemapFileUrls) ++LeftOut;
    else File.Locations.emplace_back(loc);
  }

  std::string_view Text;
  std::size_t At = 0;
  std::vector<std::string_view> Open;  // the open elements' names, outermost first
  std::string_view RootName;
  std::string Loc;  // the text of the loc being read
  std::string Refusal;
  std::size_t LeftOut = 0, TooLong = 0;
  TSitemapFile File;
};

bool LooksLikeUrl(std::string_view line) { return line.starts_with("http://") || line.starts_with("https://"); }

// One URL a line; blank lines are skipped, other lines that are no http or https URL told.
TSitemapFile ReadTextSitemap(std::string_view text) {
  TSitemapFile file;
  if (text.find('\0') != std::string_view::npos) {
    file.Problems.push_back("not a site map: neither XML nor text (it holds binary data)");
    return file;
  }
  std::size_t notUrls = 0, leftOut = 0, tooLong = 0;
  std::size_t firstNotUrl = 0;
  std::size_t lineNumber = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    const std::string_view line = Trimmed(text.substr(at, end - at));
    // CR LF counts as one line end, which keeps lineNumber right. After a last line without a line
    // end, at goes past size() and the loop stops.
    at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    ++lineNumber;
    if (line.empty()) continue;
    if (!LooksLikeUrl(line)) {
      if (notUrls++ == 0) firstNotUrl = lineNumber;
    } else if (line.size() > MaxSitemapUrlBytes) {
      ++tooLong;
    } else if (file.Locations.size() >= MaxSitemapFileUrls) {
      ++leftOut;
    } else {
      file.Locations.emplace_back(line);
    }
  }
  // With no URL at all the text is no list; one whose URLs are all overlong still counts as a list
  // and reports them.
  if (file.Locations.empty() && tooLong == 0 && leftOut == 0) {
    file.Problems.push_back("not a site map: neither XML nor a list of URLs");
    return file;
  }
  file.Kind = TSitemapFileKind::Text;
  if (notUrls > 0)
    file.Problems.push_back(Count(notUrls, "line that is", "lines that are") + " no http or https URL left out (the first: line " +
                            std::to_string(firstNotUrl) + ")");
  TellLimits(file, leftOut, tooLong);
  return file;
}

TSitemapFile Refused(std::string why) {
  TSitemapFile file;
  file.Problems.push_back(std::move(why));
  return file;
}

}  // namespace

TSitemapFile ReadSitemapFile(std::string_view bytes) {
  const std::string tooLarge = "larger than " + std::to_string(MaxSitemapFileBytes) + " bytes";
  if (bytes.size() > MaxSitemapFileBytes) return Refused(tooLarge + ": not read");
  // Declared outside the branch because bytes becomes a view into it and is read until the return.
  TInflated inflated;
  if (StartsAsGzip(bytes)) {
    inflated = InflateGzip(bytes, MaxSitemapFileBytes);
    if (inflated.Result == TInflateResult::TooLarge)
      return Refused("gzip data that inflates to more than " + std::to_string(MaxSitemapFileBytes) +
                     " bytes: inflating stopped there, the file is not read");
    if (inflated.Result == TInflateResult::NotGzip) return Refused("damaged gzip data: not read");
    bytes = inflated.Bytes;
  }
  // A byte order mark would hide the '<' tested below. Byte numbers in the XML messages count from
  // after it and, for gzip, in the inflated data.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && bytes[first] == '<') return TSitemapXmlReader(bytes).Read();
  // Empty and all-blank input comes here too and is told to be neither XML nor a list of URLs.
  return ReadTextSitemap(bytes);
}
