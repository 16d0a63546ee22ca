/*
 * Tests a row's title and URL for the typed text, choosing once, in the constructor, between a
 * byte search and a slower search in converted text.
 */
#include "app/RowMatcher.h"

#include <algorithm>

#include "app/DisplayText.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

TRowMatcher::TRowMatcher(const QString& typed) : Typed(typed) {
  for (const QChar c : typed) Ascii = Ascii && c.unicode() < 0x80;
  if (Ascii) {
    Lower = typed.toLatin1().toStdString();
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), LowerAscii);
  }
}

bool TRowMatcher::Contains(std::string_view text) const {
  // Case folding beyond ASCII needs decoded characters, so the text is converted on each call.
  if (!Ascii) return DisplayLine(text).contains(Typed, Qt::CaseInsensitive);
  if (Lower.size() > text.size()) return false;
  // Only the row's side is lowered here, as the constructor already lowered the typed text.
  const auto found = std::search(text.begin(), text.end(), Lower.begin(), Lower.end(),
                                 [](char a, char b) { return LowerAscii(a) == b; });
  return found != text.end();
}

bool TRowMatcher::Matches(std::string_view title, std::string_view url) const {
  if (Typed.isEmpty()) return true;
  return Contains(title) || Contains(url);
}
