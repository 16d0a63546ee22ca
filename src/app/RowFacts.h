#pragma once
// TRowFacts: what the crawl settled of each results row (status, depth, content type, size,
// response time, and why search engines would not list it when the crawl lists every page),
// for the list's columns. A million rows must stay light: a row's facts are one fixed record
// of codes and numbers (20 bytes); the content types are kept once each, and only the rare
// rows listed anyway with a target (a canonical URL, a redirect) keep text of their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/UrlFacts.h"
#include "output/ResultRows.h"

class TRowFacts {
 public:
  // Takes the facts of a listed URL for the row the crawl just added for it (the last row,
  // when it is that URL's); other facts change nothing. Rows without facts (a resumed
  // crawl's rows) have none.
  void Settled(const TResultRows& rows, const TUrlFacts& facts);
  void Clear();

  // Whether row has facts; every other reading gives nothing for a row without them.
  bool Known(std::size_t row) const { return row < Facts.size() && Facts[row].Known; }
  std::optional<std::int64_t> Status(std::size_t row) const;
  std::optional<std::int64_t> Depth(std::size_t row) const;
  std::optional<std::int64_t> Bytes(std::size_t row) const;
  std::optional<std::int64_t> ResponseMs(std::size_t row) const;
  // The media type without its parameters ("text/html"); empty when unknown.
  std::string_view ContentType(std::size_t row) const;
  // "yes" for a row search engines would list, else the reason in the report's words
  // ("noindex", "canonical → URL", "status"); empty for a row without facts.
  std::string Listing(std::size_t row) const;

  // The bytes held per row, for the benchmarks.
  static constexpr std::size_t RowBytes();

 private:
  static constexpr std::uint32_t None = UINT32_MAX;
  struct TFact {
    std::uint32_t Bytes = None;       // capped just below None
    std::uint32_t ResponseMs = None;
    std::uint32_t Target = None;      // index into Targets
    std::int16_t Status = 0;
    std::uint16_t Depth = 0;
    std::uint8_t Verdict = 0;         // TUrlVerdict: what search engines would do
    std::uint8_t Failure = 0;         // THttpFailure
    std::uint8_t ContentType = 0;     // 1 + index into ContentTypes; 0 unknown
    bool Known = false;
  };
  std::uint8_t ContentTypeCode(std::string_view contentType);

  std::vector<TFact> Facts;  // by row; rows beyond its end have none
  std::vector<std::string> ContentTypes;
  std::vector<std::string> Targets;
};

constexpr std::size_t TRowFacts::RowBytes() { return sizeof(TFact); }
