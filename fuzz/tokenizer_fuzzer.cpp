// Arbitrary bytes as a received page: loaded and tokenized with the page handlers and
// every event wired. The first byte picks Translate, Normalize and whether OnError aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/PageHandlers.h"
#include "discovery/xplic.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);

  static TkocHttpinterp parser;  // one instance for all pages, as the crawl uses it
  static std::string pageTitle;
  static TStringList pageLinkList;
  static TPageHandlers handlers(pageTitle, pageLinkList);
  static const bool attached = (handlers.Attach(parser), true);
  (void)attached;

  parser.Translate = (flags & 1) != 0;
  parser.Normalize = (flags & 2) != 0;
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
    if (!sender.Normalize) return;
    Check(NormalizeSpaces(tag) == tag);
    for (const std::string& entry : attributes) Check(NormalizeSpaces(entry) == entry);
  };
  parser.OnText = [](TkocHttpinterp& sender, std::string_view token) {
    handlerText(sender, token);
    Check(!token.empty());
    if (sender.Normalize) Check(NormalizeSpaces(token) == token);
  };
  parser.OnBlock = fire;
  parser.OnComment = fire;
  parser.OnScript = fire;
  parser.OnDTDTag = [](TkocHttpinterp&, std::string_view token) { Check(token.size() < (std::size_t{1} << 31)); };
  parser.OnError = [abortOnError](TkocHttpinterp& sender, THtmlError code, int pos, bool& abort) {
    const int error = static_cast<int>(code);
    const int n = static_cast<int>(sender.CachedText().size());
    Check(error == 1 || error == 2 || error == 4 || error == 5 || error == 6);
    Check(pos >= 1 && pos <= n + 1);
    if (error == 4 || error == 5) Check(sender.CachedText()[pos - 1] == (error == 4 ? '<' : '>'));
    else Check(pos == n + 1);
    abort = abortOnError;
  };

  pageTitle = "Untitled";
  pageLinkList.clear();
  parser.LoadContent(page);
  const std::string& text = parser.CachedText();
  Check(text == PlainCrLfText(page));
  Check(text.empty() || text.size() >= 2);
  parser.Execute();
  for (const std::string& link : pageLinkList) Check(link.size() <= text.size());

  // Conversion never grows a token, and its fast paths agree with the plain steps.
  const std::string converted = parser.ConvertToken(page);
  Check(converted.size() <= page.size());
  std::string expected(page);
  if (parser.Translate) expected = DecodeEntities(expected);
  if (parser.Normalize) expected = NormalizeSpaces(expected);
  Check(converted == expected);
  Check(DecodeEntities(page).size() <= page.size());
  Check(NormalizeSpaces(page).size() <= page.size());
  return 0;
}
