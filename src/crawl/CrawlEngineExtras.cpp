// The language versions and images of the listed pages, for the XML site map.

#include "crawl/CrawlEngine.h"
#include "output/HreflangSets.h"

TRecordedExtras TCrawlEngine::RecordPageExtras(const std::string& listedUrl, const TPendingPage& page,
                                               const TPageFacts& facts) {
  const TSearchEngineRules& rules = CrawlFields.Rules;
  if (!rules.ListAlternates && !rules.ListImages) return {};
  Extras.ListsAlternates = rules.ListAlternates;
  Extras.ListsImages = rules.ListImages;
  ExtrasSettled = false;
  // Every listed page has a record: a page without versions of its own still answers
  // whether it names the pages that name it.
  TPageExtras& extras = Extras.Pages[listedUrl];
  const TPageExtrasFound& found = facts.Extras;
  ExtrasProblems.insert(ExtrasProblems.end(), found.Problems.begin(), found.Problems.end());
  for (const auto& [code, url] : found.Alternates) extras.Alternates.push_back({code, url});
  if (!page.LinkHeaders.empty()) {
    // Link header targets are relative to the URL that answered, not to the page's base.
    TPageExtrasFound headers;
    for (const std::string& value : page.LinkHeaders) AddLinkHeaderAlternates(value, headers);
    ResolvePageExtras(page.Answer.FinalUrl.empty() ? page.Entry.Url : page.Answer.FinalUrl, {}, headers,
                      MaxAlternatesPerPage);
    ExtrasProblems.insert(ExtrasProblems.end(), headers.Problems.begin(), headers.Problems.end());
    for (auto& [code, url] : headers.Alternates) {
      if (extras.Alternates.size() >= MaxAlternatesPerPage) break;
      extras.Alternates.push_back({std::move(code), std::move(url)});
    }
  }
  extras.Images = found.Images;
  if (found.TooManyImages)
    ExtrasProblems.push_back("images: " + listedUrl + " shows more than " + std::to_string(MaxImagesPerPage) +
                             " images; the first " + std::to_string(MaxImagesPerPage) + " are listed");
  return RecordedExtrasOf(listedUrl);
}

TRecordedExtras TCrawlEngine::RecordedExtrasOf(const std::string& listedUrl) const {
  const TSearchEngineRules& rules = CrawlFields.Rules;
  TRecordedExtras recorded{rules.ListAlternates, rules.ListImages, {}};
  if (const TPageExtras* page = Extras.Find(listedUrl)) recorded.Page = *page;
  return recorded;
}

void TCrawlEngine::KeepRecordedExtras(const std::string& listedUrl, const TRecordedExtras& recorded) {
  const TSearchEngineRules& rules = CrawlFields.Rules;
  if (!rules.ListAlternates && !rules.ListImages) return;
  Extras.ListsAlternates = rules.ListAlternates;
  Extras.ListsImages = rules.ListImages;
  ExtrasSettled = false;
  TPageExtras& extras = Extras.Pages[listedUrl];
  if (rules.ListAlternates) extras.Alternates = recorded.Page.Alternates;
  if (rules.ListImages) extras.Images = recorded.Page.Images;
}

bool TCrawlEngine::StoredExtrasSuffice(const TStoredPage& stored) const {
  // A page not listed then has none to keep; one listed needs what this run gathers.
  const TSearchEngineRules& rules = CrawlFields.Rules;
  if (stored.Reason != TListingReason::Listed) return true;
  return (!rules.ListAlternates || stored.Extras.HasAlternates) && (!rules.ListImages || stored.Extras.HasImages);
}

void TCrawlEngine::ClearPageExtras() {
  Extras = Settled = TSitemapExtras{};
  ExtrasProblems.clear();
  SettledProblems.clear();
  ExtrasSettled = true;
}

const TSitemapExtras* TCrawlEngine::SitemapExtras() {
  if (!Extras.ListsAlternates && !Extras.ListsImages) return nullptr;
  if (!ExtrasSettled) {
    // Settled anew from what the pages declare whenever pages were listed since: a page
    // found later may confirm a pair.
    Settled = Extras;
    SettledProblems = ExtrasProblems;
    std::vector<std::string> problems = SettleLanguageVersions(Settled);
    SettledProblems.insert(SettledProblems.end(), problems.begin(), problems.end());
    ExtrasSettled = true;
  }
  return &Settled;
}

const std::vector<std::string>& TCrawlEngine::SitemapExtrasProblems() {
  SitemapExtras();
  return SettledProblems;
}
