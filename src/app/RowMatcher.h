#pragma once
// What the results list's filter field matches: rows whose title or URL contains the text as
// typed, letter case ignored. Typed text of ASCII only is searched in the rows' bytes as they
// are (the common case, and quick over a million rows); other text in the rows' text.

#include <QString>
#include <string>
#include <string_view>

class TRowMatcher {
 public:
  explicit TRowMatcher(const QString& typed);
  bool Empty() const { return Typed.isEmpty(); }
  bool Matches(std::string_view title, std::string_view url) const;

 private:
  bool Contains(std::string_view text) const;
  QString Typed;
  bool Ascii = true;
  std::string Lower;  // the typed text in small letters, when it is ASCII
};
