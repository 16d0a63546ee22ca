#include "discovery/PageFingerprint.h"

#include <xxhash.h>

#include <cstddef>

#include "discovery/xplicScan.h"
#include "text/AsciiText.h"

namespace {

TFingerprint FromHash(const XXH128_hash_t& hash) { return TFingerprint{hash.low64, hash.high64}; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keeps the pages' text buffer from holding on to a huge page's size.
constexpr std::size_t KeptTextBytes = 1u << 20;

}  // namespace

std::string FingerprintBytes(const TFingerprint& fingerprint) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 8; ++i) {
    bytes[7 - i] = static_cast<char>((fingerprint.High >> (8 * i)) & 0xFFu);
    bytes[15 - i] = static_cast<char>((fingerprint.Low >> (8 * i)) & 0xFFu);
  }
  return bytes;
}

std::optional<TFingerprint> ParseFingerprintBytes(std::string_view bytes) {
  if (bytes.size() != 16) return std::nullopt;
  TFingerprint fingerprint;
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint64_t& half = i < 8 ? fingerprint.High : fingerprint.Low;
    half = (half << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return fingerprint;
}

void TVisibleTextHandler::Attach(TkocHttpinterp& parser) {
  parser.OnRawText = [this](TkocHttpinterp&, std::string_view run) { TakeRun(run); };
  parser.SkipRawTextAfter("style");
}

void TVisibleTextHandler::BeginPage() {
  if (Collected.capacity() > KeptTextBytes) std::string().swap(Collected);
  Collected.clear();
  Counted = 0;
}

void TVisibleTextHandler::TakeRun(std::string_view run) {
  const char* t = run.data();
  std::size_t from = 0;
  std::size_t n = run.size();
  while (from < n && IsBlank(t[from])) ++from;
  while (n > from && IsBlank(t[n - 1])) --n;
  if (from == n) return;
  Counted += n - from;
  if (!Collecting) return;
  if (!Collected.empty()) Collected.push_back(' ');
  // Copied in spans between the places where blanks need collapsing.
  for (;;) {
    const std::size_t irregular = xplic::FindIrregularBlank(t, from, n);
    Collected.append(t + from, irregular - from);
    if (irregular >= n) return;
    Collected.push_back(' ');
    from = irregular;
    while (from < n && IsBlank(t[from])) ++from;
  }
}

TFingerprint TVisibleTextHandler::TextAndLinks(const TStringList& links) {
  // A NUL ends the text and each link: none of them holds one, so no two pages run together.
  // Appended to the text and hashed in one piece, which costs far less than a hash update
  // per link.
  for (const std::string& link : links) {
    Collected.push_back('\0');
    Collected.append(link);
  }
  return FromHash(XXH3_128bits(Collected.data(), Collected.size()));
}

TFingerprint PageFingerprint(std::string_view title, const TFingerprint& textAndLinks) {
  std::string input(title);
  input.push_back('\0');
  input += FingerprintBytes(textAndLinks);
  return FromHash(XXH3_128bits(input.data(), input.size()));
}
