/*
 * Packs what the crawl reports about a URL into a small record stored at the index of the newest
 * results row, and unpacks it when a column asks. Settled writes the records, through Capped for
 * sizes and times and ContentTypeCode for media types; the readers check Known first and then undo
 * the encoding. Content types and targets are stored as positions in side lists, so the records
 * and both lists have to be emptied together, as Clear does.
 */
#include "app/RowFacts.h"

#include <algorithm>


namespace {

// UINT32_MAX stands for unknown, so real values stop one below it: 5000000000 is kept as
// 4294967294, while a missing value or -1 becomes unknown.
std::uint32_t Capped(std::optional<std::int64_t> value) {
  if (!value || *value < 0) return UINT32_MAX;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(*value, UINT32_MAX - 1));
}

std::optional<std::int64_t> Uncapped(std::uint32_t value) {
  if (value == UINT32_MAX) return std::nullopt;
  return value;
}

// "Text/HTML; charset=utf-8" → "text/html".
std::string MediaTypeOf(std::string_view contentType) {
  const std::size_t end = std::min(contentType.find(';'), contentType.size());
  std::string type;
  for (const char c : contentType.substr(0, end)) {
    if (c == ' ' || c == '\t') continue;
    type += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return type;
}

}  // namespace

void TRowFacts::Settled(const TResultRows& rows, const TUrlFacts& facts) {
  // The empty test comes before the subtraction, which would wrap at zero. A last row that already
  // has facts keeps them, so a later report cannot overwrite it.
  if (!facts.Listed() || rows.empty() || Known(rows.size() - 1)) return;
  const std::size_t row = rows.size() - 1;
  const std::string_view url = rows.Url(row);
  // Listed under the URL requested or, after a redirect, the one that answered.
  if (url != facts.Url && url != facts.FinalUrl) return;
  // Rows passed over get default records with Known false: with 3 records and row 5, the list
  // grows to 6, and rows 3 and 4 stay unknown.
  if (Facts.size() <= row) Facts.resize(row + 1);
  TFact& fact = Facts[row];
  fact.Known = true;
  fact.Status = static_cast<std::int16_t>(std::clamp(facts.Status, 0, 999));
  fact.Depth = static_cast<std::uint16_t>(std::clamp(facts.Depth, 0, UINT16_MAX - 1));
  fact.Bytes = Capped(facts.Bytes);
  fact.ResponseMs = Capped(facts.ResponseMs);
  fact.Verdict = static_cast<std::uint8_t>(facts.ListedAnyway);
  fact.Failure = static_cast<std::uint8_t>(facts.Failure);
  fact.ContentType = ContentTypeCode(facts.ContentType);
  if (facts.ListedAnyway != TUrlVerdict::Listed && !facts.Target.empty()) {
    fact.Target = static_cast<std::uint32_t>(Targets.size());
    Targets.push_back(facts.Target);
  }
}

std::uint8_t TRowFacts::ContentTypeCode(std::string_view contentType) {
  if (contentType.empty()) return 0;
  const std::string type = MediaTypeOf(contentType);
  const auto known = std::find(ContentTypes.begin(), ContentTypes.end(), type);
  // Codes start at 1 because 0 means unknown. The search comes before the size limit, so types
  // already stored keep their code once the list is full at 255.
  if (known != ContentTypes.end()) return static_cast<std::uint8_t>(known - ContentTypes.begin() + 1);
  if (ContentTypes.size() >= UINT8_MAX) return 0;  // a site of more types than that: the rest unknown
  ContentTypes.push_back(type);
  return static_cast<std::uint8_t>(ContentTypes.size());
}

void TRowFacts::Clear() {
  Facts = {};
  ContentTypes.clear();
  Targets = {};
}

std::optional<std::int64_t> TRowFacts::Status(std::size_t row) const {
  if (!Known(row) || Facts[row].Status == 0) return std::nullopt;
  return Facts[row].Status;
}

std::optional<std::int64_t> TRowFacts::Depth(std::size_t row) const {
  if (!Known(row)) return std::nullopt;
  return Facts[row].Depth;
}

std::optional<std::int64_t> TRowFacts::Bytes(std::size_t row) const {
  return Known(row) ? Uncapped(Facts[row].Bytes) : std::nullopt;
}

std::optional<std::int64_t> TRowFacts::ResponseMs(std::size_t row) const {
  return Known(row) ? Uncapped(Facts[row].ResponseMs) : std::nullopt;
}

std::string_view TRowFacts::ContentType(std::size_t row) const {
  if (!Known(row) || Facts[row].ContentType == 0) return {};
  // The view points into ContentTypes, so it must not be kept across a Clear or a Settled that may
  // add a type.
  return ContentTypes[Facts[row].ContentType - 1];
}

std::string TRowFacts::Listing(std::size_t row) const {
  if (!Known(row)) return {};
  const TFact& fact = Facts[row];
  const auto verdict = static_cast<TUrlVerdict>(fact.Verdict);
  if (verdict == TUrlVerdict::Listed) return "yes";
  const std::string_view target = fact.Target == None ? std::string_view() : std::string_view(Targets[fact.Target]);
  return NotListedReason(verdict, target, static_cast<THttpFailure>(fact.Failure));
}
