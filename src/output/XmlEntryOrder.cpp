/*
 * Reorders the known elements of an entry template by swapping whole spans of text. KnownElements
 * records where each one stands, and InSchemaOrder then fills the first place with the element of
 * lowest rank, the second with the next, and copies the text between the places unchanged.
 */
#include "output/XmlEntryOrder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::array<std::string_view, 4> SchemaOrder = {"loc", "lastmod", "changefreq", "priority"};

struct TElementSpan {
  std::size_t Begin = 0, End = 0;  // from "<name" to the end of "</name>"
  std::size_t Rank = 0;            // its place in SchemaOrder
};

// Whether an element of the name starts at pos: "<name" followed by ">", "/" or a blank.
bool StartsElement(std::string_view text, std::size_t pos, std::string_view name) {
  // text[pos] is a "<", so pos + 1 is at most the text's size and compare cannot throw.
  if (text.compare(pos + 1, name.size(), name) != 0) return false;
  const std::size_t after = pos + 1 + name.size();
  return after < text.size() && std::string_view(">/ \t\r\n").find(text[after]) != std::string_view::npos;
}

// The known elements of the template in the order they stand, each a whole element.
std::vector<TElementSpan> KnownElements(std::string_view text) {
  std::vector<TElementSpan> spans;
  std::size_t pos = text.find('<');
  while (pos != std::string_view::npos) {
    std::size_t next = pos + 1;
    for (std::size_t rank = 0; rank < SchemaOrder.size(); ++rank) {
      const std::string_view name = SchemaOrder[rank];
      if (!StartsElement(text, pos, name)) continue;
      const std::size_t open = text.find('>', pos);
      if (open == std::string_view::npos) break;
      std::size_t end = std::string_view::npos;
      if (text[open - 1] == '/') {
        end = open + 1;  // an empty element
      } else {
        const std::string close = "</" + std::string(name) + ">";
        const std::size_t at = text.find(close, open);
        if (at != std::string_view::npos) end = at + close.size();
      }
      if (end != std::string_view::npos) {
        spans.push_back({pos, end, rank});
        // The search goes on behind the element, so spans never overlap; one without its end tag
        // is not recorded and stays where it stands.
        next = end;
      }
      break;
    }
    pos = text.find('<', next);
  }
  return spans;
}

}  // namespace

std::string InSchemaOrder(std::string_view entryTemplate) {
  const std::vector<TElementSpan> places = KnownElements(entryTemplate);
  std::vector<TElementSpan> ordered = places;
  // Stable, so two elements of the same name keep their order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TElementSpan& a, const TElementSpan& b) { return a.Rank < b.Rank; });
  std::string out;
  out.reserve(entryTemplate.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    out.append(entryTemplate.substr(copied, places[i].Begin - copied));
    // With lastmod before loc, places[0] is lastmod's span and ordered[0] is loc's: loc's text
    // goes where lastmod stood.
    out.append(entryTemplate.substr(ordered[i].Begin, ordered[i].End - ordered[i].Begin));
    copied = places[i].End;
  }
  out.append(entryTemplate.substr(copied));
  return out;
}
