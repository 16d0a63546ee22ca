// Arbitrary bytes as a run of received pages (split at each 0xFF byte), read the two ways
// the crawl reads them: one reading in sequence, whose last tag carries from page to page,
// and two readings taking turns, each page read on its own, with the carry applied over
// their results in page order. Every page's facts must be the same both ways. The first
// byte picks the Content-Type's charset.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "discovery/PageReading.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view ContentTypes[] = {"text/html; charset=utf-8", "text/html; charset=windows-1252",
                                             "text/html; charset=shift_jis", "text/html; charset=utf-16le",
                                             "text/html"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view contentType = ContentTypes[data[0] % std::size(ContentTypes)];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  // Kept from input to input, as the crawl keeps its readings from page to page.
  static TPageReading sequence(TCarryMode::Sequential);
  static TPageReading apart[2] = {TPageReading(TCarryMode::PerPage), TPageReading(TCarryMode::PerPage)};
  static TPageCarry carry;
  static std::size_t turn = 0;
  static TPageFacts expected, got;

  for (;;) {
    const std::size_t end = rest.find('\xFF');
    const std::string_view page = rest.substr(0, end);
    sequence.Read(page, contentType, expected);
    apart[turn++ % 2].Read(page, contentType, got);
    carry.Apply(got);
    Check(got.HasText == expected.HasText);
    Check(got.Title == expected.Title);
    Check(got.Links == expected.Links);
    Check(got.BaseHref == expected.BaseHref);
    Check(got.Hints.NoIndex == expected.Hints.NoIndex);
    Check(got.Hints.HasCanonical == expected.Hints.HasCanonical);
    Check(got.Hints.Canonical == expected.Hints.Canonical);
    Check(got.Hints.CanonicalConflict == expected.Hints.CanonicalConflict);
    Check(got.Hints.InstantRefresh == expected.Hints.InstantRefresh);
    Check(got.TextAndLinks == expected.TextAndLinks);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
