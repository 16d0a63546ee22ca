#pragma once
// The rules of one host's robots.txt for this crawler (RFC 9309): which paths may be fetched
// and the pause the site asks for between requests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The product token the groups of a robots.txt are matched against (letter case ignored).
constexpr std::string_view RobotsProductToken = "VarnholtSitemap";
// Only this much of a robots.txt is read; a line cut by the limit is dropped.
constexpr std::size_t RobotsMaxBytes = 500 * 1024;
// A Crawl-delay above this many seconds is taken as this many.
constexpr double RobotsMaxCrawlDelaySeconds = 30.0;

class TRobotsRules {
 public:
  // No rules: everything is allowed, no delay.
  TRobotsRules();

  // The rules of the group for productToken, else of the "*" group; several groups for the
  // same agent merge. Lines past RobotsMaxBytes are not read.
  static TRobotsRules Parse(std::string_view robotsTxt, std::string_view productToken = RobotsProductToken);

  // Whether a URL with this path and query ("/a/b?x=1"; empty counts as "/") may be fetched:
  // the longest matching rule decides, Allow wins a tie, no match allows. "/robots.txt" is
  // always allowed.
  bool IsAllowed(std::string_view pathAndQuery) const;
  // IsAllowed for an absolute URL ("http://host/a?x#f"): its path and query.
  bool IsUrlAllowed(std::string_view url) const;

  // Crawl-delay of the matched groups (the largest when several give one), at most
  // RobotsMaxCrawlDelaySeconds; none when no matched group gives a valid one.
  std::optional<double> CrawlDelaySeconds() const { return CrawlDelay; }
  std::size_t RuleCount() const { return Rules.size(); }

 private:
  using TPairMask = std::array<std::uint64_t, 4>;
  static TPairMask PairsOf(std::string_view text);

  struct TRule {
    std::string Pattern;        // normalised, as written after the colon
    std::size_t LiteralLength;  // bytes before the first "*" (without a final "$")
    bool Allow;
    bool EndAnchored;           // the pattern ends with "$"
    bool HasWildcard;
    // Byte pairs of the rule's longest literal run after the first "*": a path lacking one
    // of them cannot match, which most paths show without a search.
    TPairMask NeededPairs;
  };
  // A node of the trie over the rules' literal beginnings. Rules without "*" and "$" match
  // wherever the walk reaches their node, so each node keeps just the best of them.
  struct TNode {
    std::uint32_t FirstChild = 0, ChildCount = 0;  // in Edges
    int BestPlainRule = -1;                        // longest plain rule ending here, Allow on a tie
    // Rules with "*" or "$" whose literal part ends here; longest first, Allow first on a tie.
    std::vector<std::uint32_t> OtherRules;
  };
  struct TEdge {
    char Byte;
    std::uint32_t Node;
  };

  void AddRule(bool allow, std::string_view value);
  void BuildIndex();
  bool RuleMatches(const TRule& rule, std::string_view path) const;
  // Whether a rule beats the best so far (longer pattern, or as long and Allow).
  bool Beats(int candidate, int best) const;

  std::vector<TRule> Rules;
  std::vector<TNode> Nodes;
  std::vector<TEdge> Edges;
  std::optional<double> CrawlDelay;
};

// The path and query of an absolute URL, for matching: "http://h:8/a?b#c" gives "/a?b".
std::string_view RobotsPathOf(std::string_view url);
// The root of the host of an absolute URL, "scheme://host[:port]/", as messages name it.
std::string RobotsHostRootOf(std::string_view url);
// The robots.txt address of the host of an absolute URL: scheme://host[:port]/robots.txt.
std::string RobotsTxtUrlOf(std::string_view url);
// Percent-escapes made comparable: "%XX" of an unreserved character decoded, other escapes
// with capital hex digits, bytes outside printable ASCII escaped. Rules and URLs both pass it.
std::string NormaliseRobotsPath(std::string_view text);
