// robots.txt: parsing into the groups that apply to this crawler, and path matching through
// a trie over the rules' literal beginnings, so a check costs one walk along the path.

#include "discovery/RobotsRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "text/AsciiText.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value 0 to 15 of a hexadecimal digit, or -1, which NormaliseRobotsPath uses to tell a real
// escape from a stray "%".
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Whether NormaliseRobotsPath would change the text.
bool NeedsNormalising(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Any "%" counts, even one whose escape is already in normal form such as "%2F"; that costs a
    // copy and leaves the result the same.
    if (c == '%' || c <= 0x20 || c >= 0x7F) return true;
  }
  return false;
}

// The leading name of a User-agent value ("VarnholtSitemap/1.0" gives "VarnholtSitemap").
std::string_view AgentName(std::string_view value) {
  std::size_t n = 0;
  while (n < value.size()) {
    const char c = value[n];
    // Digits end the name as well, so "Bot2" gives "Bot"; a value that starts with another
    // character gives an empty name.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-')) break;
    ++n;
  }
  return value.substr(0, n);
}

std::optional<double> ParseCrawlDelay(std::string_view value) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds,
                                            std::chars_format::fixed);
  // The whole value must be the number: "5s" stops at "s" and "1e3" at "e", so both are refused,
  // as is an empty value.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan", which must not become a delay.
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  return std::min(seconds, RobotsMaxCrawlDelaySeconds);
}

// The rules and delay one kind of group (ours or "*") gathers.
struct TGroupRules {
  // Set by a matching User-agent line alone, so a group without a single rule still counts as
  // found.
  bool Seen = false;
  std::vector<std::pair<bool, std::string>> Rules;  // Allow?, value
  std::optional<double> Delay;
};

}  // namespace

// Brings rules and paths to one spelling, so that they can be compared byte by byte: "/a%7eb c"
// becomes "/a~b%20c", and "%2f" becomes "%2F". AddRule and IsAllowed must both use it, or equal
// paths would miss each other.
std::string NormaliseRobotsPath(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A "%" without two hexadecimal digits after it is no escape and is copied as it stands by the
    // last branch.
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      const auto value = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Only unreserved characters are decoded. An escaped "*" stays "%2A", so it cannot turn into
      // a wildcard in a rule.
      if (IsUnreserved(value)) {
        out.push_back(static_cast<char>(value));
      } else {
        out.push_back('%');
        out.push_back(Hex[value >> 4]);
        out.push_back(Hex[value & 15]);
      }
      i += 2;
    } else if (c <= 0x20 || c >= 0x7F) {
      out.push_back('%');
      out.push_back(Hex[c >> 4]);
      out.push_back(Hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string_view RobotsPathOf(std::string_view url) {
  std::size_t start = 0;
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos && url.find_first_of("/?#") > scheme) {
    start = url.find_first_of("/?#", scheme + 3);
    if (start == std::string_view::npos) return {};
  }
  std::string_view rest = url.substr(start);
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  return rest;
}

std::string RobotsHostRootOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::size_t end = url.find_first_of("/?#", scheme + 3);
  std::string origin(url.substr(0, end));
  // The authority without any user name and password.
  const std::size_t at = origin.rfind('@');
  if (at != std::string::npos && at > scheme) origin.erase(scheme + 3, at - (scheme + 3) + 1);
  return origin + "/";
}

std::string RobotsTxtUrlOf(std::string_view url) {
  std::string root = RobotsHostRootOf(url);
  // A URL without "://" has no host root, and the empty text is passed on instead of a bare
  // "robots.txt".
  return root.empty() ? root : root + "robots.txt";
}

// Even without rules the index needs its root node, since IsAllowed reads Nodes[0] before anything
// else.
TRobotsRules::TRobotsRules() { BuildIndex(); }

// Gathers rules for the product token and for "*" side by side in one pass, then keeps one of the
// two sets. Groups of the same kind anywhere in the file are merged.
TRobotsRules TRobotsRules::Parse(std::string_view robotsTxt, std::string_view productToken) {
  if (robotsTxt.size() > RobotsMaxBytes) {
    // Looks at the first byte past the limit: a line break there means the last line kept is
    // whole. Otherwise that line is dropped, as a rule cut from "/private" to "/p" would cover far
    // more paths.
    const bool cutAtBreak = robotsTxt[RobotsMaxBytes] == '\n' || robotsTxt[RobotsMaxBytes] == '\r';
    robotsTxt = robotsTxt.substr(0, RobotsMaxBytes);
    if (!cutAtBreak) {
      const std::size_t lastBreak = robotsTxt.find_last_of("\r\n");
      robotsTxt = lastBreak == std::string_view::npos ? std::string_view() : robotsTxt.substr(0, lastBreak);
    }
  }
  // A UTF-8 byte order mark would otherwise become part of the first key and hide that record.
  if (robotsTxt.substr(0, 3) == "\xEF\xBB\xBF") robotsTxt.remove_prefix(3);

  TGroupRules ours, star;
  bool inAgentLines = false;  // the last record was a User-agent line
  bool groupIsOurs = false, groupIsStar = false;
  std::size_t pos = 0;
  while (pos < robotsTxt.size()) {
    // Either character ends a line. "\r\n" thus gives an extra empty line, which has no colon and
    // is skipped.
    std::size_t end = robotsTxt.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = robotsTxt.size();
    std::string_view line = robotsTxt.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));

    if (EqualsAsciiNoCase(key, "user-agent")) {
      // User-agent lines in a row share one group, so the flags are reset only at the first of
      // them. After a rule or delay the next User-agent line starts afresh.
      if (!inAgentLines) groupIsOurs = groupIsStar = false;  // a new group begins
      inAgentLines = true;
      if (!value.empty() && value.front() == '*') {
        groupIsStar = true;
      } else if (const std::string_view name = AgentName(value); !name.empty()) {
        // Or-ed in, so a later name in the same run of User-agent lines does not undo an earlier
        // match.
        groupIsOurs |= EqualsAsciiNoCase(name, productToken);
      }
      ours.Seen |= groupIsOurs;
      star.Seen |= groupIsStar;
      continue;
    }
    const bool allow = EqualsAsciiNoCase(key, "allow");
    const bool disallow = EqualsAsciiNoCase(key, "disallow");
    const bool delay = EqualsAsciiNoCase(key, "crawl-delay");
    if (!allow && !disallow && !delay) continue;  // Sitemap and other records leave the group as it is
    inAgentLines = false;
    // A group that names both this crawler and "*" feeds both sets; records before the first
    // User-agent line feed neither.
    for (TGroupRules* group : {groupIsOurs ? &ours : nullptr, groupIsStar ? &star : nullptr}) {
      if (group == nullptr) continue;
      if (delay) {
        // The longest of several delays wins, and one that cannot be parsed is ignored.
        if (const std::optional<double> seconds = ParseCrawlDelay(value))
          group->Delay = std::max(group->Delay.value_or(0.0), *seconds);
      } else if (!value.empty()) {  // an empty Disallow forbids nothing
        group->Rules.emplace_back(allow, std::string(value));
      }
    }
  }

  TRobotsRules rules;
  // A group of our own replaces the "*" group entirely, even when it is empty; the two are not
  // combined. With neither there are no rules and everything is allowed.
  const TGroupRules* chosen = ours.Seen ? &ours : star.Seen ? &star : nullptr;
  if (chosen != nullptr) {
    for (const auto& [allow, value] : chosen->Rules) rules.AddRule(allow, value);
    rules.CrawlDelay = chosen->Delay;
  }
  // Must come after the last AddRule, because IsAllowed reaches rules only through the index.
  rules.BuildIndex();
  return rules;
}

// Works out once what matching needs: the literal beginning for the trie, the two special forms,
// and a mask for rejecting paths quickly.
void TRobotsRules::AddRule(bool allow, std::string_view value) {
  TRule rule;
  rule.Pattern = NormaliseRobotsPath(value);
  rule.Allow = allow;
  // "$" is special only as the last character; elsewhere it is matched as itself.
  rule.EndAnchored = !rule.Pattern.empty() && rule.Pattern.back() == '$';
  const std::size_t star = rule.Pattern.find('*');
  rule.HasWildcard = star != std::string::npos;
  // The part before the first "*", or all but a closing "$": 2 for each of "/a*b$", "/a$" and
  // "/a".
  rule.LiteralLength = rule.HasWildcard ? star : rule.Pattern.size() - (rule.EndAnchored ? 1 : 0);
  std::string_view longestRun;
  if (rule.HasWildcard) {
    std::string_view rest = std::string_view(rule.Pattern).substr(star + 1);
    if (rule.EndAnchored) rest.remove_suffix(1);
    while (!rest.empty()) {
      const std::size_t next = rest.find('*');
      const std::string_view run = rest.substr(0, next);
      // A matching path must contain every run between the "*"s, so one run is enough for the
      // mask; the longest usually has the most pairs to test.
      if (run.size() > longestRun.size()) longestRun = run;
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
  }
  rule.NeededPairs = PairsOf(longestRun);
  Rules.push_back(std::move(rule));
}

// Sets one of 256 bits for each pair of neighbouring bytes. Different pairs may share a bit, so a
// missing bit proves that a pair is absent while a set one proves nothing. Text shorter than two
// bytes gives an empty mask, which rejects no path.
TRobotsRules::TPairMask TRobotsRules::PairsOf(std::string_view text) {
  TPairMask mask{};
  for (std::size_t i = 1; i < text.size(); ++i) {
    // For "ab": 97 * 31 + 98 = 3105, and 3105 & 255 = 33, which is bit 33 of the first word.
    const unsigned bit = (static_cast<unsigned char>(text[i - 1]) * 31u + static_cast<unsigned char>(text[i])) & 255u;
    mask[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  return mask;
}

// The longer normalised pattern wins, its "*" and "$" counted; at equal length Allow wins over
// Disallow. Two rules equal in both do not beat each other, so the earlier one stays, and the sort
// in BuildIndex gets the strict order it needs. A negative best means no rule yet.
bool TRobotsRules::Beats(int candidate, int best) const {
  if (best < 0) return true;
  const TRule& a = Rules[static_cast<std::size_t>(candidate)];
  const TRule& b = Rules[static_cast<std::size_t>(best)];
  if (a.Pattern.size() != b.Pattern.size()) return a.Pattern.size() > b.Pattern.size();
  return a.Allow && !b.Allow;
}

void TRobotsRules::BuildIndex() {
  // Built with a child list per node, then laid out with each node's edges side by side.
  std::vector<std::vector<TEdge>> children(1);
  // Node 0 is the root, where rules with an empty literal beginning, such as "*.pdf", end.
  Nodes.assign(1, TNode{});
  for (std::size_t r = 0; r < Rules.size(); ++r) {
    const TRule& rule = Rules[r];
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < rule.LiteralLength; ++i) {
      const char byte = rule.Pattern[i];
      auto& list = children[node];
      const auto found = std::find_if(list.begin(), list.end(), [byte](const TEdge& e) { return e.Byte == byte; });
      if (found != list.end()) {
        node = found->Node;
      } else {
        const auto next = static_cast<std::uint32_t>(Nodes.size());
        Nodes.emplace_back();
        children.emplace_back();
        // Indexed again instead of using list, which the emplace_back above may have left
        // dangling.
        children[node].push_back({byte, next});
        node = next;
      }
    }
    TNode& target = Nodes[node];
    const int index = static_cast<int>(r);
    // Reaching a node proves that the path starts with its literal. A plain rule then matches
    // without further checks, so only the best one per node is kept; rules with "*" or "$" still
    // need RuleMatches.
    if (rule.HasWildcard || rule.EndAnchored) {
      target.OtherRules.push_back(static_cast<std::uint32_t>(r));
    } else if (Beats(index, target.BestPlainRule)) {
      target.BestPlainRule = index;
    }
  }
  for (TNode& target : Nodes) {
    // Best first, so that IsAllowed can stop at the first rule that matches or that no longer
    // beats what it has.
    std::stable_sort(target.OtherRules.begin(), target.OtherRules.end(), [this](std::uint32_t a, std::uint32_t b) {
      return Beats(static_cast<int>(a), static_cast<int>(b));
    });
  }
  Edges.clear();
  for (std::size_t n = 0; n < Nodes.size(); ++n) {
    // Edges name their nodes by index, and each node's children fill one unbroken stretch of Edges
    // that IsAllowed scans.
    Nodes[n].FirstChild = static_cast<std::uint32_t>(Edges.size());
    Nodes[n].ChildCount = static_cast<std::uint32_t>(children[n].size());
    Edges.insert(Edges.end(), children[n].begin(), children[n].end());
  }
}

// Checks what the trie could not. For "/a*b*c$" on "/axbyc", matching starts at 2, "b" is found at
// 3, the search moves on to 4, and the path ends in "c" behind it.
bool TRobotsRules::RuleMatches(const TRule& rule, std::string_view path) const {
  // The literal beginning is known to match; the rest is segments between "*"s.
  std::string_view pattern = std::string_view(rule.Pattern).substr(rule.LiteralLength);
  if (rule.EndAnchored) pattern.remove_suffix(1);
  std::size_t at = rule.LiteralLength;
  if (!rule.HasWildcard) return at == path.size();  // "$" only: the whole path
  // pattern starts with "*". Each middle segment is taken at its first occurrence, which
  // leaves the most room for the rest; the last one must end the path when anchored.
  while (true) {
    pattern.remove_prefix(1);  // the "*"
    const std::size_t star = pattern.find('*');
    const std::string_view segment = pattern.substr(0, star);
    if (star == std::string_view::npos) {
      if (!rule.EndAnchored) return segment.empty() || path.find(segment, at) != std::string_view::npos;
      // The size test keeps the last segment from overlapping text already used: "/a*a$" does not
      // match "/a", as 2 is less than 2 + 1.
      return path.size() >= at + segment.size() && path.substr(path.size() - segment.size()) == segment;
    }
    if (!segment.empty()) {
      const std::size_t found = path.find(segment, at);
      if (found == std::string_view::npos) return false;
      at = found + segment.size();
    }
    // Leaves the next "*" in front, as the start of the loop expects.
    pattern.remove_prefix(star);
  }
}

// Walks the trie along the path and keeps the best rule met so far. With "Disallow: /a" and
// "Allow: /a/b", the path "/a/b/c" first meets the Disallow, then the longer Allow, and is
// allowed.
bool TRobotsRules::IsAllowed(std::string_view pathAndQuery) const {
  std::string normalised;
  std::string_view path = pathAndQuery.empty() ? std::string_view("/") : pathAndQuery;
  if (NeedsNormalising(path)) {
    normalised = NormaliseRobotsPath(path);
    // path now points into normalised, which is declared outside this block so that it lives as
    // long as the walk.
    path = normalised;
  }
  // The robots.txt file itself may be fetched whatever the rules say, with or without a query.
  if (path.substr(0, path.find('?')) == "/robots.txt") return true;

  int best = -1;
  TPairMask pathPairs{};
  bool pathPairsKnown = false;
  std::uint32_t node = 0;
  std::size_t depth = 0;
  while (true) {
    const TNode& here = Nodes[node];
    if (here.BestPlainRule >= 0 && Beats(here.BestPlainRule, best)) best = here.BestPlainRule;
    for (const std::uint32_t r : here.OtherRules) {
      if (!Beats(static_cast<int>(r), best)) break;  // nor can the shorter ones after it
      const TRule& rule = Rules[r];
      if (rule.HasWildcard) {
        // The path's mask is computed at most once, and only when a wildcard rule could still win.
        if (!pathPairsKnown) {
          pathPairs = PairsOf(path);
          pathPairsKnown = true;
        }
        // A pair the rule needs but the path lacks rules out a match, which saves the slower
        // search in RuleMatches.
        if ((pathPairs[0] & rule.NeededPairs[0]) != rule.NeededPairs[0] ||
            (pathPairs[1] & rule.NeededPairs[1]) != rule.NeededPairs[1] ||
            (pathPairs[2] & rule.NeededPairs[2]) != rule.NeededPairs[2] ||
            (pathPairs[3] & rule.NeededPairs[3]) != rule.NeededPairs[3])
          continue;
      }
      if (RuleMatches(rule, path)) {
        best = static_cast<int>(r);
        break;
      }
    }
    // Tested after this node's rules, so that a rule spelling out the whole path still counts.
    if (depth == path.size()) break;
    const char byte = path[depth];
    const TEdge* edge = Edges.data() + here.FirstChild;
    const TEdge* const edgesEnd = edge + here.ChildCount;
    while (edge != edgesEnd && edge->Byte != byte) ++edge;
    // No rule's literal beginning continues with this byte, so deeper rules cannot match.
    if (edge == edgesEnd) break;
    node = edge->Node;
    ++depth;
  }
  // A path that no rule matches is allowed.
  return best < 0 || Rules[static_cast<std::size_t>(best)].Allow;
}

bool TRobotsRules::IsUrlAllowed(std::string_view url) const { return IsAllowed(RobotsPathOf(url)); }
