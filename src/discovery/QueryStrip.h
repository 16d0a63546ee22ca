#pragma once
// TQueryStrip: the query parameters (tracking, session) left out of every URL before it is
// queued, compared and listed, so that one page reached with ten tracking variants is one
// page. Names are given comma-separated, "*" standing for any run of characters
// ("utm_*,fbclid,gclid"), and compared with a parameter's name as the URL writes it, letter
// case ignored.

#include <string>
#include <string_view>
#include <vector>

class TQueryStrip {
 public:
  TQueryStrip() = default;
  explicit TQueryStrip(std::string_view names);

  bool Empty() const { return Names.empty(); }
  // url without the named parameters; the others keep their order, and a URL left with none
  // has no "?". url in normal form (no fragment).
  std::string Apply(std::string_view url) const;
  // Whether a parameter of this name is left out.
  bool StripsName(std::string_view name) const;

 private:
  std::vector<std::string> Names;
};
