/*
 * Reduces the language links that pages declare to confirmed ones and spreads those over each
 * group of connected pages. SettleLanguageVersions numbers the pages, records the well-formed
 * links between them as packed index pairs, and then checks each link for its return link. Links
 * that pass join their pages in a union-find, and the links gathered under each root become the
 * list given to the pages of that set. Links that fail become report lines. The steps must keep
 * this order, since a return link can come from a later page and roots are settled only after the
 * last join.
 */
#include "output/HreflangSets.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <unordered_set>

#include "text/AsciiText.h"

namespace {

// ISO 639-1 languages and ISO 3166-1 alpha-2 regions, two letters each.
constexpr std::string_view Languages =
    "aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs cu cv cy da de dv dz ee el "
    "en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr ht hu hy hz ia id ie ig ii ik io is it iu "
    "ja jv ka kg ki kj kk kl km kn ko kr ks ku kv kw ky la lb lg li ln lo lt lu lv mg mh mi mk ml mn mr ms mt my na "
    "nb nd ne ng nl nn no nr nv ny oc oj om or os pa pi pl ps pt qu rm rn ro ru rw sa sc sd se sg si sk sl sm sn so "
    "sq sr ss st su sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ug uk ur uz ve vi vo wa wo xh yi yo za zh zu";
constexpr std::string_view Regions =
    "ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq br bs bt bv bw by bz "
    "ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg eh er es et fi fj fk fm fo "
    "fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je "
    "jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo "
    "mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw "
    "py qa re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv sx sy sz tc td tf tg th tj tk tl tm "
    "tn to tr tt tv tw tz ua ug um us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw";

bool IsLetters(std::string_view text, std::size_t count) {
  if (text.size() != count) return false;
  for (const char c : text)
    if ((c | 0x20) < 'a' || (c | 0x20) > 'z') return false;
  return true;
}

// Entries are two letters and a space, so entry n starts at 3 * n and a step of 3 cannot match
// across two entries.
bool InTable(std::string_view table, std::string_view twoLetters) {
  if (!IsLetters(twoLetters, 2)) return false;
  const char wanted[2] = {static_cast<char>(twoLetters[0] | 0x20), static_cast<char>(twoLetters[1] | 0x20)};
  for (std::size_t i = 0; i + 1 < table.size(); i += 3)
    if (table[i] == wanted[0] && table[i + 1] == wanted[1]) return true;
  return false;
}

// Union-find over the pages' indexes.
class TPageSets {
 public:
  explicit TPageSets(std::size_t count) : Parent(count) { std::iota(Parent.begin(), Parent.end(), 0); }
  // Follows parents to the root and points visited pages at their grandparents, which shortens the
  // path for later calls.
  std::size_t Root(std::size_t i) {
    while (Parent[i] != i) i = Parent[i] = Parent[Parent[i]];
    return i;
  }
  void Join(std::size_t a, std::size_t b) { Parent[Root(a)] = Root(b); }

 private:
  std::vector<std::size_t> Parent;
};

// Both indexes must be below 2^32. From 1 and to 2 give 0x100000002, so the direction of a link is
// kept.
std::uint64_t PairKey(std::size_t from, std::size_t to) { return (std::uint64_t(from) << 32) | std::uint64_t(to); }

}  // namespace

bool IsHreflangCode(std::string_view code) {
  if (EqualsAsciiNoCase(code, "x-default")) return true;
  std::vector<std::string_view> parts;
  // "zh-Hant-TW" gives three parts; "de-" gives "de" and an empty part, which is neither script
  // nor region and so fails the final count.
  for (std::size_t start = 0;;) {
    const std::size_t dash = code.find('-', start);
    parts.push_back(code.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (parts.size() > 3 || !InTable(Languages, parts[0])) return false;
  std::size_t next = 1;
  if (next < parts.size() && IsLetters(parts[next], 4)) ++next;  // a script
  if (next < parts.size() && InTable(Regions, parts[next])) ++next;
  return next == parts.size();
}

std::vector<std::string> SettleLanguageVersions(TSitemapExtras& extras) {
  std::vector<std::string> problems;
  std::vector<TPageExtras*> pages;
  std::vector<const std::string*> urls;
  // The keys view the URLs held in extras.Pages, and the vectors point into it, so no page may be
  // added or removed during this function.
  std::unordered_map<std::string_view, std::size_t> indexOf;
  for (auto& [url, page] : extras.Pages) {
    indexOf.emplace(url, pages.size());
    pages.push_back(&page);
    urls.push_back(&url);
  }
  // Which pages name which, with a good code.
  std::unordered_set<std::uint64_t> names;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const THreflangLink& link : pages[p]->Alternates) {
      const auto target = indexOf.find(link.Url);
      if (target != indexOf.end() && IsHreflangCode(link.Code)) names.insert(PairKey(p, target->second));
    }
  }
  // The versions each set confirms: (code, page) pairs named by its pages.
  TPageSets sets(pages.size());
  std::vector<std::pair<std::size_t, THreflangLink>> confirmed;  // (page that named it, version)
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::string& url = *urls[p];
    for (THreflangLink& link : pages[p]->Alternates) {
      const std::string named = "hreflang: " + url + " names " + link.Url + " as \"" + link.Code + "\"";
      if (!IsHreflangCode(link.Code)) {
        problems.push_back(named + ": not a language code; left out");
        continue;
      }
      const auto target = indexOf.find(link.Url);
      if (target == indexOf.end()) {
        problems.push_back(named + ", which is not a page of this site map; left out");
        continue;
      }
      const std::size_t q = target->second;
      // A page may name itself without a return link.
      if (q != p && !names.contains(PairKey(q, p))) {
        problems.push_back(named + ", but that page does not name it back; left out");
        continue;
      }
      // Joins are transitive: with A and B paired and B and C paired, all three share one set even
      // if A and C do not name each other.
      if (q != p) sets.Join(p, q);
      confirmed.emplace_back(p, std::move(link));
    }
    pages[p]->Alternates.clear();
  }
  // Gathered per set, then given to each of its pages.
  std::unordered_map<std::size_t, std::vector<THreflangLink>> versions;
  std::unordered_map<std::size_t, std::size_t> members;
  // Counted after the last join, since an earlier root may have been put under another.
  for (std::size_t p = 0; p < pages.size(); ++p) ++members[sets.Root(p)];
  for (auto& [p, link] : confirmed) versions[sets.Root(p)].push_back(std::move(link));
  for (auto& [root, list] : versions) {
    // Pages of a set can repeat the same versions: two pages that name themselves and each other
    // with the same codes confirm four links, which sorting and unique cut to two.
    std::sort(list.begin(), list.end(), [](const THreflangLink& a, const THreflangLink& b) {
      return std::tie(a.Code, a.Url) < std::tie(b.Code, b.Url);
    });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (members[root] < 2) list.clear();  // a page that only names itself has no other versions
    if (list.size() > MaxAlternatesPerPage) {
      problems.push_back("hreflang: the language versions of " + *urls[root] + " are more than " +
                         std::to_string(MaxAlternatesPerPage) + "; none of them is listed");
      list.clear();
    }
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto found = versions.find(sets.Root(p));
    // Pages without an entry keep the list emptied above.
    if (found != versions.end()) pages[p]->Alternates = found->second;
  }
  // The map of versions has no fixed order, so the lines are sorted to give the report a stable
  // one.
  std::sort(problems.begin(), problems.end());
  return problems;
}
