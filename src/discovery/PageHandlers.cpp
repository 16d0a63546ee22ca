// Takes a page's title and raw links from the tokenizer's tags and text runs.

#include "discovery/PageHandlers.h"

#include "discovery/IndexingHints.h"
#include "discovery/RefreshLink.h"
#include "discovery/xplicScan.h"
#include "text/AsciiText.h"
#include "text/CharTables.h"
#include "text/StrMan.h"

namespace {

// UpperOf is asked only when the raw bytes differ, so keys already in the same case cost plain
// comparisons.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperOf(a[i]) != UpperOf(b[i])) return false;
  }
  return true;
}

}  // namespace

// Each entry is split at its first "=", so a value may itself hold "=": key "href" on
// "href=/p?a=1" gives "/p?a=1". An entry without "=" is passed over. The result points into the
// list's string and lasts only as long as that entry does.
std::string_view AttributeValue(const TStringList& attributes, std::string_view key) {
  for (const std::string& entry : attributes) {
    const std::string_view text = entry;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    if (EqualsNoCase(text.substr(0, eq), key)) return text.substr(eq + 1);
  }
  return {};
}

TPageHandlers::TPageHandlers(std::string& pageTitle, TStringList& pageLinkList)
    : PageTitle(pageTitle), PageLinkList(pageLinkList) {}

// Both callbacks are assigned, not chained, so anything set on them earlier is lost; TPageReading
// therefore attaches these handlers first. The lambdas hold this, so the object must stay at its
// address while the parser can call them.
void TPageHandlers::Attach(TkocHttpinterp& parser) {
  parser.OnTag = [this](TkocHttpinterp& sender, std::string_view htmlTag, const TStringList& attributes) {
    LegHtmlParser1Tag(sender, htmlTag, attributes);
  };
  parser.OnText = [this](TkocHttpinterp& sender, std::string_view token) { LegHtmlParser1Text(sender, token); };
  for (const std::string_view tag : {"a", "frame", "base", "meta"}) parser.ReadAttributesOf(tag);
  parser.ReadTextAfter("title");
}

namespace {

// AttributeValue for a key of lower-case ASCII letters (and "-"): the entry's part before its
// first "=" is the key exactly when the key's length is followed by "=".
std::string_view LetterKeyValue(const TStringList& attributes, std::string_view key) {
  const std::size_t k = key.size();
  for (const std::string& entry : attributes) {
    // The size test comes first because entry[k] is read next. For "href" k is 4, and "href=/a"
    // has its "=" at index 4; an entry "hrefx=/a" fails there before any letters are compared.
    if (entry.size() > k && entry[k] == '=' && EqualsLowerAscii(std::string_view(entry.data(), k), key)) {
      return std::string_view(entry).substr(k + 1);
    }
  }
  return {};
}

}  // namespace

void TPageHandlers::LegHtmlParser1Tag(TkocHttpinterp& /*sender*/, std::string_view htmlTag,
                                      const TStringList& attributes) {
  SawTagOnPage = true;
  // A name of exactly 32 bytes still fits, since the length is stored apart and no terminator is
  // written.
  if (htmlTag.size() <= ShortTagRoom) {
    xplic::CopyBytes(ShortTag, htmlTag.data(), htmlTag.size());
    ShortTagLength = htmlTag.size();
    TagIsLong = false;
  } else {
    LongTag.assign(htmlTag.data(), htmlTag.size());
    TagIsLong = true;
  }
  // "a", "frame" and a refresh "meta" give links, "base" the page's base; the length
  // rules out every other name at once.
  if (htmlTag.size() == 1) {
    // Setting bit 0x20 turns "A" (0x41) into "a" (0x61); no other byte but "a" itself gives that
    // result.
    if ((htmlTag[0] | 0x20) == 'a') {
      // The position is noted before the link is added, so the size is the index the link is about
      // to get. Positions therefore come out ascending, which TPageReading::DropNofollowLinks
      // relies on.
      if (NotesNofollow && HasToken(LetterKeyValue(attributes, "rel"), "nofollow"))
        NofollowLinkPositions.push_back(PageLinkList.size());
      // A tag without href still adds an entry, an empty one, so every noted position has its
      // link.
      AddLink(TrimBlanks(LetterKeyValue(attributes, "href")));
    }
  } else if (htmlTag.size() == 5 && EqualsLowerAscii(htmlTag, "frame")) {
    AddLink(TrimBlanks(LetterKeyValue(attributes, "src")));
  } else if (htmlTag.size() == 4) {
    if (EqualsLowerAscii(htmlTag, "base")) TakeBase(attributes);
    else if (EqualsLowerAscii(htmlTag, "meta")) TakeRefresh(attributes);
  }
}

// Takes a string from SpareLinks when there is one and overwrites its old text, so its buffer
// serves again.
void TPageHandlers::AddLink(std::string_view link) {
  if (SpareLinks.empty()) {
    PageLinkList.emplace_back(link);
    return;
  }
  PageLinkList.push_back(std::move(SpareLinks.back()));
  SpareLinks.pop_back();
  PageLinkList.back().assign(link);
}

void TPageHandlers::ClearLinks() {
  // Bounded, so that a page with a huge number of links or a huge one leaves no lasting
  // memory behind.
  constexpr std::size_t MaxSpareLinks = 4096;
  // Together the two bounds keep the spare strings to about 2 MiB of characters (4096 times 512).
  constexpr std::size_t MaxSpareCapacity = 512;
  for (std::string& link : PageLinkList) {
    if (SpareLinks.size() >= MaxSpareLinks) break;
    // A string above the bound stays in the list and is freed by the clear below.
    if (link.capacity() <= MaxSpareCapacity) SpareLinks.push_back(std::move(link));
  }
  PageLinkList.clear();
}

// The last tag name is left alone on purpose, since it carries over to the next page. LeadingText
// may keep old text because HasLeadingText says whether it counts.
void TPageHandlers::BeginPage() {
  PageBase.clear();
  NofollowLinkPositions.clear();
  HasPageBase = false;
  SawTagOnPage = false;
  HasLeadingText = false;
  TitleAfterTag = false;
}

// Length 0 with TagIsLong false makes LastTag empty; whatever LongTag still holds is then not
// read.
void TPageHandlers::ForgetLastTag() {
  ShortTagLength = 0;
  TagIsLong = false;
}

void TPageHandlers::TakeCarry(TPageCarryFacts& carry) const {
  carry.HasTag = SawTagOnPage;
  // The strings are cleared when there is nothing to report, since a reused carry may still hold
  // an earlier page's values.
  if (SawTagOnPage) carry.LastTag.assign(LastTag());
  else carry.LastTag.clear();
  carry.HasLeadingText = HasLeadingText;
  if (HasLeadingText) carry.LeadingText = LeadingText;
  else carry.LeadingText.clear();
  carry.TitleAfterTag = TitleAfterTag;
}

// Only the first base element with an href counts, as in browsers.
void TPageHandlers::TakeBase(const TStringList& attributes) {
  if (HasPageBase) return;
  const std::string_view href = TrimBlanks(LetterKeyValue(attributes, "href"));
  // Leaves HasPageBase unset, so a later base element with an href can still count.
  if (href.empty()) return;
  PageBase.assign(href);
  HasPageBase = true;
}

void TPageHandlers::TakeRefresh(const TStringList& attributes) {
  if (!EqualsLowerAscii(TrimBlanks(LetterKeyValue(attributes, "http-equiv")), "refresh")) return;
  const std::string_view url = TrimBlanks(RefreshUrl(LetterKeyValue(attributes, "content")));
  // Unlike an "a" without href, a refresh that names no URL, such as "5", adds no entry.
  if (!url.empty()) AddLink(url);
}

void TPageHandlers::LegHtmlParser1Text(TkocHttpinterp& /*sender*/, std::string_view token) {
  if (EqualsLowerAscii(LastTag(), "title")) {
    PageTitle.assign(token);
    // A title set before the page's first tag stems from the previous page's last tag and is not
    // marked; TPageCarry::Apply uses the mark to keep a page's own title from being replaced.
    if (SawTagOnPage) TitleAfterTag = true;
  }
  if (!SawTagOnPage) {
    HasLeadingText = true;
    LeadingText.assign(token);
  }
}

std::string_view TPageHandlers::LastTag() const {
  return TagIsLong ? std::string_view(LongTag) : std::string_view(ShortTag, ShortTagLength);
}

const std::string& TPageHandlers::LastTagName() const {
  // The copy is refreshed on each call, so a reference handed out earlier changes with it.
  LastTagCopy.assign(LastTag());
  return LastTagCopy;
}
