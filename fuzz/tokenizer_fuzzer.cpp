// Arbitrary bytes as a received page: loaded and tokenized with the page handlers and
// every event wired. A second tokenizer that reads every tag's attributes scans the same
// page: it must report the same events, the handlers' tags with the same attribute lists
// (the first one passes over the attributes of the tags the handlers do not read), and
// the texts after the tags whose texts the handlers read. The checks of what is reported
// run on the reference. The first byte picks Translate, Normalize, whether OnError aborts,
// whether the first tokenizer has OnBlock wired (the crawl has not) and whether the page is
// loaded as received (in a charset the second byte picks, named by the
// Content-Type header) or as raw bytes. Loaded as received, everything reported is
// well-formed UTF-8.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PageHandlers.h"
#include "discovery/xplic.h"
#include "text/Charset.h"
#include "text/Utf8.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The loaded text by the plain rule: it ends at the first NUL, every CR, LF or CR LF
// becomes CR LF, and a last line without a line end gets one.
std::string PlainCrLfText(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      text += bytes[i];
      continue;
    }
    text += "\r\n";
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n') text += "\r\n";
  return text;
}

// Labels of single-byte, multi-byte, stateful and ASCII-incompatible sets, one unknown, none.
// Every event of a scan as one string each.
struct TEventLog {
  std::vector<std::string> Events;
  // Whether the filtered tokenizer gives the texts after the last tag.
  bool TextWanted = false;
  void Add(char kind, std::string_view token) { Events.emplace_back(1, kind).append(token); }
  // The attributes are logged for the tags whose attributes the filtered tokenizer reads.
  void AddTag(const TkocHttpinterp& filtered, std::string_view tag, const TStringList& attributes) {
    Add('T', tag);
    TextWanted = filtered.ReadsTextAfter(tag);
    if (!filtered.ReadsAttributesOf(tag)) return;
    for (const std::string& entry : attributes) Events.back().append("\x01").append(entry);
  }
  // Texts are logged where the filtered tokenizer gives them.
  void AddText(std::string_view token) {
    if (TextWanted) Add('X', token);
  }
  void AddError(THtmlError code, int pos) {
    Add('E', std::to_string(static_cast<int>(code)) + "@" + std::to_string(pos));
  }
};

constexpr std::string_view Charsets[] = {"utf-8",     "windows-1252", "iso-8859-7", "koi8-r",    "shift_jis",
                                         "gb18030",   "big5",         "euc-jp",     "euc-kr",    "utf-16le",
                                         "utf-16be",  "iso-2022-jp",  "x-mac-cyrillic", "bogus", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned flags = data[0];
  const std::string_view charset = Charsets[data[1] % std::size(Charsets)];
  const std::string_view page(reinterpret_cast<const char*>(data + 2), size - 2);
  static bool asReceived = false;
  asReceived = (flags & 8) != 0;
  static bool withBlocks = false;
  withBlocks = (flags & 16) != 0;

  static TkocHttpinterp parser;  // one instance for all pages, as the crawl uses it
  static std::string pageTitle;
  static TStringList pageLinkList;
  static TPageHandlers handlers(pageTitle, pageLinkList);
  static const bool attached = (handlers.Attach(parser), true);
  (void)attached;
  static TkocHttpinterp reference;
  static TEventLog log, referenceLog;
  log.Events.clear();
  referenceLog.Events.clear();

  parser.Translate = reference.Translate = (flags & 1) != 0;
  parser.Normalize = reference.Normalize = (flags & 2) != 0;
  const bool abortOnError = (flags & 4) != 0;

  const auto fire = [](TkocHttpinterp& sender, std::string_view token) {
    const std::string& text = sender.CachedText();
    // Raw pieces are views into the text being scanned.
    Check(token.empty() || (token.data() >= text.data() && token.data() + token.size() <= text.data() + text.size()));
  };
  // Page handlers first, then the checks: a normalised token is a fixed point of
  // NormalizeSpaces, which the fast paths that skip conversion must keep true.
  static const TkocHttpinterp::ThttptopOccur handlerTag = parser.OnTag;
  static const TkocHttpinterp::ThttprecenOccur handlerText = parser.OnText;
  parser.OnTag = [](TkocHttpinterp& sender, std::string_view tag, const TStringList& attributes) {
    handlerTag(sender, tag, attributes);
    Check(attributes.empty() || sender.ReadsAttributesOf(tag));
    log.AddTag(sender, tag, attributes);
  };
  parser.OnText = [](TkocHttpinterp& sender, std::string_view token) {
    handlerText(sender, token);
    Check(log.TextWanted);
    log.AddText(token);
  };
  // The reference is given every tag's attributes and every text: the checks run there.
  reference.OnTag = [](TkocHttpinterp& sender, std::string_view tag, const TStringList& attributes) {
    referenceLog.AddTag(parser, tag, attributes);
    if (asReceived) {
      Check(IsValidUtf8(tag));
      for (const std::string& entry : attributes) Check(IsValidUtf8(entry));
    }
    if (!sender.Normalize) return;
    Check(NormalizeSpaces(tag) == tag);
    for (const std::string& entry : attributes) Check(NormalizeSpaces(entry) == entry);
  };
  reference.OnText = [](TkocHttpinterp& sender, std::string_view token) {
    referenceLog.AddText(token);
    Check(!token.empty());
    if (asReceived) Check(IsValidUtf8(token));
    if (sender.Normalize) Check(NormalizeSpaces(token) == token);
  };
  parser.OnBlock = nullptr;
  if (withBlocks) {
    parser.OnBlock = [fire](TkocHttpinterp& sender, std::string_view token) {
      log.Add('B', token);
      fire(sender, token);
    };
  }
  parser.OnComment = [fire](TkocHttpinterp& sender, std::string_view token) {
    log.Add('C', token);
    fire(sender, token);
  };
  parser.OnScript = [fire](TkocHttpinterp& sender, std::string_view token) {
    log.Add('S', token);
    fire(sender, token);
  };
  parser.OnDTDTag = [](TkocHttpinterp&, std::string_view token) {
    log.Add('D', token);
    Check(token.size() < (std::size_t{1} << 31));
    if (asReceived) Check(IsValidUtf8(token));
  };
  parser.OnError = [abortOnError](TkocHttpinterp& sender, THtmlError code, int pos, bool& abort) {
    const int error = static_cast<int>(code);
    const int n = static_cast<int>(sender.CachedText().size());
    Check(error == 1 || error == 2 || error == 4 || error == 5 || error == 6);
    Check(pos >= 1 && pos <= n + 1);
    if (error == 4 || error == 5) Check(sender.CachedText()[pos - 1] == (error == 4 ? '<' : '>'));
    else Check(pos == n + 1);
    log.AddError(code, pos);
    abort = abortOnError;
  };
  reference.OnBlock = [fire](TkocHttpinterp& sender, std::string_view token) {
    if (withBlocks) referenceLog.Add('B', token);
    fire(sender, token);
  };
  reference.OnComment = [](TkocHttpinterp&, std::string_view token) { referenceLog.Add('C', token); };
  reference.OnScript = [](TkocHttpinterp&, std::string_view token) { referenceLog.Add('S', token); };
  reference.OnDTDTag = [](TkocHttpinterp&, std::string_view token) { referenceLog.Add('D', token); };
  reference.OnError = [abortOnError](TkocHttpinterp&, THtmlError code, int pos, bool& abort) {
    referenceLog.AddError(code, pos);
    abort = abortOnError;
  };

  // Conversion of raw bytes agrees with the plain steps, and references grow a text by at
  // most a fifth ("&nLt;" gives six bytes).
  parser.LoadContent({});
  const std::string converted = parser.ConvertToken(page);
  std::string expected(page);
  if (parser.Translate) expected = DecodeEntities(expected);
  if (parser.Normalize) expected = NormalizeSpaces(expected);
  Check(converted == expected);
  Check(DecodeEntities(page).size() <= page.size() + page.size() / 5);
  Check(DecodeEntities(page, true).size() <= page.size() + page.size() / 5);
  Check(NormalizeSpaces(page).size() <= page.size());

  // The charset conversion alone: never fails, always UTF-8.
  static TTextDecoder decoder;
  decoder.SetEncoding(EncodingForLabel(charset));
  std::string utf8;
  decoder.AppendUtf8(utf8, page);
  Check(IsValidUtf8(utf8));

  pageTitle = "Untitled";
  pageLinkList.clear();
  const std::string contentType = "text/html; charset=" + std::string(charset);
  if (asReceived) {
    parser.LoadPage(page, contentType);
    reference.LoadPage(page, contentType);
  } else {
    parser.LoadContent(page);
    reference.LoadContent(page);
    Check(parser.CachedText() == PlainCrLfText(page));
  }
  const std::string& text = parser.CachedText();
  Check(text.empty() || text.size() >= 2);
  parser.Execute();
  reference.Execute();
  Check(log.Events == referenceLog.Events);
  if (asReceived) {
    Check(IsValidUtf8(pageTitle));
    for (const std::string& link : pageLinkList) Check(IsValidUtf8(link));
  }
  return 0;
}
