#pragma once
// The fingerprint of what a reader of a page sees: its title, its text outside scripts,
// style sheets and comments (blanks collapsed, so re-indenting changes nothing), and its
// links in page order. Two readings of a page give the same fingerprint exactly when
// these are the same; a re-crawl compares them to find the pages that changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/xplic.h"
#include "text/StringLists.h"

// An XXH3 128-bit hash.
struct TFingerprint {
  std::uint64_t Low = 0;
  std::uint64_t High = 0;
  bool operator==(const TFingerprint&) const = default;
};

// 16 bytes, the high half first, each half big-endian: the form a store keeps.
std::string FingerprintBytes(const TFingerprint& fingerprint);
// The value of FingerprintBytes' form; none for anything else (an empty text included).
std::optional<TFingerprint> ParseFingerprintBytes(std::string_view bytes);

// Collects a page's visible text while the tokenizer reads it, beside the page handlers.
class TVisibleTextHandler {
 public:
  // Takes the tokenizer's raw text runs, but those of style sheets.
  void Attach(TkocHttpinterp& parser);
  // Whether the runs are collected (the default) or only their bytes counted: a crawl
  // without a store needs no fingerprint, but the shell test needs the count.
  void Collect(bool on) { Collecting = on; }
  // Forgets the text of the previous page.
  void BeginPage();
  // The hash of the text collected since BeginPage and of the links, in their order.
  TFingerprint TextAndLinks(const TStringList& links);

  // The text collected, blanks collapsed, runs separated by a space.
  const std::string& Text() const { return Collected; }
  // The bytes of the runs since BeginPage, each trimmed of blanks at its ends.
  std::size_t TextBytes() const { return Counted; }

 private:
  void TakeRun(std::string_view run);

  std::string Collected;
  std::size_t Counted = 0;
  bool Collecting = true;
};

// The page's fingerprint from its title and the hash TextAndLinks gave.
TFingerprint PageFingerprint(std::string_view title, const TFingerprint& textAndLinks);
