#pragma once
// TkocHttpinterp: the HTML tokenizer. Breaks one page text into tags with attributes,
// text runs, comments, script blocks and declarations, and reports them in document
// order through events. Never reads past the text, never loops, never throws.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PageCharset.h"
#include "text/Charset.h"
#include "text/StringLists.h"

// 256 name slots, one per character code: "quot", "amp", "lt", "gt" and the HTML 4.01
// Latin-1 names "nbsp" (160) to "yuml" (255). Filled once, read-only afterwards.
const std::array<std::string_view, 256>& EntityNames();

// What OnError reports. The numbers are the codes the event has always carried.
enum class THtmlError : int {
  None = 0,
  UnclosedTag = 1,       // the text ends inside a tag or declaration, or after a comment's dashes
  UnclosedComment = 2,   // the text ends inside a comment
  LessThanInTag = 4,     // a "<" inside a tag or declaration: that tag is not reported
  StrayGreaterThan = 5,  // a ">" in text
  UnclosedScript = 6,    // the text ends inside a script block
};

// A set of tag names, ASCII letter case ignored, that holds every name until the first
// one is added. Most names are ruled out by their length or first letter alone.
class TTagNameSet {
 public:
  void Add(std::string_view name);
  // Back to holding every name.
  void Clear();
  bool Contains(std::string_view name) const {
    return All || ((Lengths & LengthBit(name.size())) != 0 && (FirstLetters & FirstBit(name)) != 0 && Listed(name));
  }

 private:
  static std::uint64_t LengthBit(std::size_t length) { return std::uint64_t{1} << (length < 63 ? length : 63); }
  // Bit (first byte in lower case) mod 64; "" has bit 0.
  static std::uint64_t FirstBit(std::string_view name) {
    if (name.empty()) return 1;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    return std::uint64_t{1} << ((c >= 'A' && c <= 'Z' ? c + 32u : c) & 63u);
  }
  bool Listed(std::string_view name) const;

  TStringList Names;  // in lower case
  std::uint64_t Lengths = 0;  // bit k: a name of length k is listed (bit 63: of 63 or more)
  std::uint64_t FirstLetters = 0;  // FirstBit of every listed name
  bool All = true;
};

class TkocHttpinterp {
 public:
  // Token events: OnBlock, OnText, OnComment, OnScript, OnDTDTag.
  using ThttprecenOccur = std::function<void(TkocHttpinterp& sender, std::string_view token)>;
  using ThttptopOccur =
      std::function<void(TkocHttpinterp& sender, std::string_view htmlTag, const TStringList& attributes)>;
  using ThttpWrongOccur =
      std::function<void(TkocHttpinterp& sender, THtmlError error, int posError, bool& abort)>;

  TkocHttpinterp();

  // The page text as lines. Setting it copies the lines and drops the cached text.
  void SetContent(const TStringList& lines);
  const TStringList& Content() const;
  // Loads received bytes as a page: lines end at CR, LF or CR LF, a NUL ends the text.
  // Builds the cached text (every line followed by CR LF) directly.
  void LoadContent(std::string_view bytes);
  // Loads a page as it came from the server: finds its character set (the header's
  // Content-Type value helps), drops a byte-order mark, and from then on reports every
  // name, value and text in UTF-8. Pages in UTF-16 or ISO-2022-JP are converted whole
  // first; in any other set only the reported pieces that hold non-ASCII bytes are.
  void LoadPage(std::string_view bytes, std::string_view contentType);
  // The character set LoadPage found for the page.
  const TPageCharset& PageCharset() const { return Charset; }
  // The cached text that Execute scans.
  const std::string& CachedText() const;
  // Empties the content, freeing every buffer of the page's copies larger than keepBytes:
  // a tokenizer kept for later pages then holds no copy of a huge page meanwhile.
  void ReleaseContent(std::size_t keepBytes);

  bool Translate = true;
  bool Normalize = true;
  bool TextNormalize() const { return Normalize; }
  void SetTextNormalize(bool on) { Normalize = on; }

  ThttprecenOccur OnBlock, OnText, OnComment, OnScript, OnDTDTag;
  ThttptopOccur OnTag;
  // Every text run as it stands in the page, neither trimmed nor converted, from its first
  // byte to the next "<" (a stray ">" included), whatever ReadTextAfter says, except the
  // runs after a tag named to SkipRawTextAfter. Scripts and comments are no text runs. For
  // readers that only need the page's bytes.
  ThttprecenOccur OnRawText;
  // OnRawText is not given the runs after a tag of this name (ASCII letter case ignored).
  void SkipRawTextAfter(std::string_view tagName) {
    RawSkipTags.Add(tagName);
    SkipsRawText = true;
  }

  // The tags whose attributes OnTag is given. Until a name is added every tag gets its
  // attributes; from then on only the named ones (ASCII letter case ignored), and every
  // other tag an empty list, its attributes passed over by a lighter scan that ends the
  // tag exactly where the full one does. Every other event stays the same. A handler
  // that reads attributes adds the names of the tags it reads them of.
  void ReadAttributesOf(std::string_view tagName) { AttributeTags.Add(tagName); }
  // Back to giving every tag its attributes.
  void ReadAllAttributes() { AttributeTags.Clear(); }
  // Whether OnTag is given the attributes of a tag of this (converted) name.
  bool ReadsAttributesOf(std::string_view tagName) const { return AttributeTags.Contains(tagName); }

  // The tags after which OnText is given the text runs. Until a name is added every run
  // is given; from then on only the runs after a tag of a named name, the last one OnTag
  // was given (on this page or an earlier one; none given: the name ""). The other runs
  // are neither trimmed nor converted. Every other event stays the same. A handler that
  // reads only some texts adds the names of the tags they follow.
  void ReadTextAfter(std::string_view tagName);
  // Back to giving OnText every text run.
  void ReadAllText();
  // Gives OnText the runs until the next tag whatever tag came before: for a page read
  // without the pages before it, whose handlers decide about those runs later.
  void GiveTextUntilNextTag() { TextWanted = true; }
  // Whether OnText is given the text runs after a tag of this (converted) name.
  bool ReadsTextAfter(std::string_view tagName) const { return TextTags.Contains(tagName); }
  ThttpWrongOccur OnError;

  void Execute();
  // The page's charset conversion (after LoadPage), then DecodeEntities when Translate,
  // then NormalizeSpaces when Normalize.
  std::string ConvertToken(std::string_view s) const;

 private:
  friend class TTokenScan;

  void BuildCache() const;
  // The converted form of s: s itself when conversion changes nothing, else a view of buf.
  // readable bytes from s.data() on may be read (at least s.size()).
  std::string_view ConvertView(std::string_view s, std::size_t readable, std::string& buf) const;
  // The same when the caller knows which steps s needs (decode: it holds a "&";
  // normalize: its blanks are not already normal).
  std::string_view ConvertView(std::string_view s, bool decode, bool normalize, std::string& buf) const;
  // Appends the converted form of s to out, given the steps s needs; inAttribute: s is an
  // attribute value (references without ";" read as the HTML standard says for those).
  void AppendConverted(std::string_view s, bool decode, bool normalize, std::string& out,
                       bool inAttribute = false) const;
  // Whether s must go through the page's character set conversion.
  bool NeedsRecode(std::string_view s) const;
  // Loads bytes without a character set: what is reported is taken as it is.
  void LoadBytes(std::string_view bytes);
  // Empties the attribute list, keeping its strings in the spare pool for later tags.
  void RecycleAttributes();

  mutable TStringList Lines;
  mutable bool LinesValid = true;
  mutable std::string Cached;
  mutable bool CacheValid = false;
  // Bumped by every change of the content; a scan stops when a handler changes it.
  unsigned ContentGeneration = 0;
  bool Running = false;
  TStringList Attributes;
  TStringList SpareAttributes;
  TTagNameSet AttributeTags;
  TTagNameSet TextTags;
  // Whether the text runs from here on go to OnText: ReadsTextAfter of the last tag given.
  bool TextWanted = true;
  // The tags after which OnRawText is not given the runs, and whether there are any; whether
  // the runs from here on go to it.
  TTagNameSet RawSkipTags;
  bool SkipsRawText = false;
  bool RawTextWanted = true;
  // What OnTag gets for a tag without attributes; never filled.
  const TStringList NoAttributes;
  std::string NameBuffer;
  std::string TextBuffer;
  // The loaded page's character set, and whether its reported pieces need converting
  // (a page in UTF-8 that is well-formed, or in any set but pure ASCII, needs none).
  TPageCharset Charset{Utf8Encoding, TCharsetSource::WellFormedUtf8, 0};
  bool Recode = false;
  mutable TTextDecoder Decoder;
  mutable std::string RecodeBuffer;
  std::string WholePage;
};

// Character references decoded to UTF-8 as the HTML standard reads them. In an attribute
// value a name without ";" that a letter, digit or "=" follows stays as written.
std::string DecodeEntities(std::string_view s, bool inAttribute = false);
std::string NormalizeSpaces(std::string_view s);
