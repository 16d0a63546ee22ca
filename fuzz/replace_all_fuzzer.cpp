// StringManager.ReplaceAll against a plain reference. The first byte holds the flags; the
// rest is split at the first two line feeds into find text, replacement and source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/StrMan.h"

namespace {

bool MatchesAt(std::string_view find, std::string_view source, std::size_t at, bool ignoreCase) {
  for (std::size_t k = 0; k < find.size(); ++k) {
    const char a = find[k], b = source[at + k];
    if (ignoreCase ? UpperOf(a) != UpperOf(b) : a != b) return false;
  }
  return true;
}

// Left to right, one position at a time; a counted match is replaced and skipped whole.
std::string ReferenceReplaceAll(std::string_view find, std::string_view replacement, std::string_view source,
                                bool ignoreCase, bool wholeWord, const TCharSet& delimiters) {
  if (find.empty()) return std::string(source);
  const bool checkWords = wholeWord && delimiters.any();
  std::string result;
  std::size_t i = 0;
  while (i < source.size()) {
    if (i + find.size() <= source.size() && MatchesAt(find, source, i, ignoreCase)) {
      const std::size_t end = i + find.size();
      const bool counts = !checkWords || ((i == 0 || delimiters[static_cast<unsigned char>(source[i - 1])]) &&
                                          (end == source.size() || delimiters[static_cast<unsigned char>(source[end])]));
      if (counts) {
        result += replacement;
        i = end;
        continue;
      }
    }
    result += source[i++];
  }
  return result;
}

std::string_view NextPiece(std::string_view& rest) {
  const auto lf = rest.find('\n');
  const std::string_view piece = rest.substr(0, lf);
  rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view find = NextPiece(rest);
  const std::string_view replacement = NextPiece(rest);
  const std::string_view source = rest;
  const bool ignoreCase = flags & 1, wholeWord = flags & 2, keepCase = flags & 4;
  const TCharSet delimiters = (flags & 8) ? TCharSet() : WordDelimiters();

  const std::string plain = StringManager.ReplaceAll(find, replacement, source, ignoreCase, wholeWord, false, delimiters);
  if (plain != ReferenceReplaceAll(find, replacement, source, ignoreCase, wholeWord, delimiters)) std::abort();
  if (keepCase) {
    // Adapting the case changes letters only, never which matches count or the length.
    const std::string adapted =
        StringManager.ReplaceAll(find, replacement, source, ignoreCase, wholeWord, true, delimiters);
    if (CompareNoCase(adapted, plain) != 0) std::abort();
  }
  return 0;
}
