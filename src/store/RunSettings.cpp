/*
 * Turns a crawl's settings into named text values and back again. RunSettingsOf writes the full
 * set; ApplyRunSettings looks up the same names, mostly through a Read helper for the kind of
 * value. A name that isn't stored leaves the caller's value alone, so a smaller set can still be
 * applied over defaults. The two functions must agree on names and formats: a setting added to one
 * needs its line in the other.
 */
#include "store/RunSettings.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace {
const char* YesNo(bool value) { return value ? "yes" : "no"; }

// A repeatable option's values, one a line (a pattern holds no line break).
std::string Lines(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : "\n") + value;
  return text;
}

// A stored list replaces the caller's instead of adding to it, and an empty stored text empties
// the list. "a\nb" gives "a", then "b" once the first two characters are dropped.
void ReadLines(const TRunSettings& stored, const char* name, std::vector<std::string>& values) {
  const auto found = stored.find(name);
  if (found == stored.end()) return;
  values.clear();
  std::string_view text = found->second;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    values.emplace_back(text.substr(0, newline));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
}

// The whole text must be a number from low to high, both included. It is parsed into a local
// first, so "12x", an overflowing number or one out of range never reaches value.
template <typename Number>
void ReadNumber(const TRunSettings& stored, const char* name, Number& value, Number low, Number high) {
  const auto found = stored.find(name);
  if (found == stored.end()) return;
  Number read{};
  const std::string& text = found->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (error == std::errc() && end == text.data() + text.size() && read >= low && read <= high) value = read;
}

void ReadText(const TRunSettings& stored, const char* name, std::string& value) {
  if (const auto found = stored.find(name); found != stored.end()) value = found->second;
}

// Takes only the exact words YesNo writes; other text, such as "true", leaves value as it was.
void ReadSwitch(const TRunSettings& stored, const char* name, bool& value) {
  if (const auto found = stored.find(name); found != stored.end() && (found->second == "yes" || found->second == "no"))
    value = found->second == "yes";
}

// --render-js by its command-line value.
const char* RenderModeName(TRenderMode mode) {
  switch (mode) {
    case TRenderMode::Never: return "never";
    case TRenderMode::Auto: return "auto";
    case TRenderMode::Always: return "always";
  }
  return "never";
}

// Compares with RenderModeName's own output, so reading and writing share one spelling; an unknown
// word matches none and mode stays.
void ReadRenderMode(const TRunSettings& stored, TRenderMode& mode) {
  const auto found = stored.find("--render-js");
  if (found == stored.end()) return;
  for (TRenderMode known : {TRenderMode::Never, TRenderMode::Auto, TRenderMode::Always})
    if (found->second == RenderModeName(known)) mode = known;
}
}  // namespace

TRunSettings RunSettingsOf(const TCrawlSettings& crawl, std::size_t maxPages) {
  // No depth limit is written as "all" because a missing name means "leave as it is" when read
  // back.
  return {
      {"--depth", crawl.DepthLimit ? std::to_string(*crawl.DepthLimit) : "all"},
      {"--max-pages", std::to_string(maxPages)},
      {"--must-contain", crawl.MustContain},
      {"--must-contain-all", YesNo(crawl.MustContainAll)},
      {"--must-not-contain", crawl.MustNotContain},
      {"--must-not-contain-all", YesNo(crawl.MustNotContainAll)},
      {"--fold-case", YesNo(crawl.FoldCase)},
      {"--no-robots", YesNo(!crawl.Rules.ObeyRobots)},
      {"--list-all", YesNo(!crawl.Rules.ListIndexableOnly)},
      {"--include", Lines(crawl.Include)},
      {"--exclude", Lines(crawl.Exclude)},
      {"--strip-query", crawl.StripQuery},
      {"--respect-nofollow", YesNo(crawl.RespectNofollow)},
      {LogoutLinksSetting, YesNo(crawl.SkipLogoutLinks)},
      // Rendering finds the links scripts make, and what a rendered page may fetch decides
      // which of them it finds: both change the set of pages.
      {"--render-js", RenderModeName(crawl.Render.Mode)},
      {"--render-allow-host", Lines(crawl.Render.AllowHosts)},
  };
}

void ApplyRunSettings(const TRunSettings& stored, TCrawlSettings& crawl, std::size_t& maxPages) {
  if (const auto depth = stored.find("--depth"); depth != stored.end() && depth->second == "all") {
    crawl.DepthLimit.reset();
  } else {
    // -1 stands for no limit here. With DepthLimit unset and "--depth" missing or unreadable, it
    // stays -1 and DepthLimit stays unset; a stored "3" sets 3, and a stored "-1" is refused as
    // below 0.
    int limit = crawl.DepthLimit.value_or(-1);
    ReadNumber(stored, "--depth", limit, 0, MaxDepthLimit);
    if (limit >= 0) crawl.DepthLimit = limit;
  }
  ReadNumber(stored, "--max-pages", maxPages, static_cast<std::size_t>(MaxPagesRange.Min),
             static_cast<std::size_t>(MaxPagesRange.Max));
  ReadText(stored, "--must-contain", crawl.MustContain);
  ReadSwitch(stored, "--must-contain-all", crawl.MustContainAll);
  ReadText(stored, "--must-not-contain", crawl.MustNotContain);
  ReadSwitch(stored, "--must-not-contain-all", crawl.MustNotContainAll);
  ReadSwitch(stored, "--fold-case", crawl.FoldCase);
  // Both options are stored as the opposite of their fields. Starting from the inverted current
  // values lets an unread option come back unchanged: ObeyRobots true gives noRobots false, and
  // only a stored "yes" turns that around.
  bool noRobots = !crawl.Rules.ObeyRobots, listAll = !crawl.Rules.ListIndexableOnly;
  ReadSwitch(stored, "--no-robots", noRobots);
  ReadSwitch(stored, "--list-all", listAll);
  crawl.Rules.ObeyRobots = !noRobots;
  crawl.Rules.ListIndexableOnly = !listAll;
  ReadLines(stored, "--include", crawl.Include);
  ReadLines(stored, "--exclude", crawl.Exclude);
  ReadText(stored, "--strip-query", crawl.StripQuery);
  ReadSwitch(stored, "--respect-nofollow", crawl.RespectNofollow);
  ReadSwitch(stored, LogoutLinksSetting, crawl.SkipLogoutLinks);
  ReadRenderMode(stored, crawl.Render.Mode);
  ReadLines(stored, "--render-allow-host", crawl.Render.AllowHosts);
}
