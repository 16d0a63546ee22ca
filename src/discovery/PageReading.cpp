#include "discovery/PageReading.h"

#include <cstddef>
#include <utility>

#include "text/AsciiText.h"

TPageReading::TPageReading(TCarryMode mode) : Mode(mode), Handlers(Title, Links), HintsHandler(Hints), ExtrasHandler(Extras) {
  Handlers.Attach(Parser);
  HintsHandler.Attach(Parser);
  VisibleText.Attach(Parser);
  ExtrasHandler.Attach(Parser);
  // After the handlers above: it counts script elements and passes every tag on.
  TkocHttpinterp::ThttptopOccur previous = std::move(Parser.OnTag);
  Parser.OnTag = [this, previous = std::move(previous)](TkocHttpinterp& sender, std::string_view htmlTag,
                                                        const TStringList& attributes) {
    if (previous) previous(sender, htmlTag, attributes);
    if (EqualsLowerAscii(htmlTag, "script")) ++Shell.Scripts;
  };
}

void TPageReading::Read(std::string_view body, std::string_view contentType, TPageFacts& facts, bool fingerprint) {
  // The text is always counted (the shell test), collected only for the fingerprint.
  VisibleText.Collect(fingerprint);
  // The handlers fill Links; the strings of the list facts held are kept for them.
  Links.swap(facts.Links);
  Handlers.ClearLinks();

  Parser.LoadPage(body, contentType);
  Title = "Untitled";
  Handlers.BeginPage();
  VisibleText.BeginPage();
  if (Mode == TCarryMode::PerPage) {
    // The tag before the page is not known here: the text before the first tag is kept
    // aside for TPageCarry instead.
    Handlers.ForgetLastTag();
    Parser.GiveTextUntilNextTag();
  }
  Hints = TIndexingHints{};
  Shell = TShellSigns{};
  Extras.Clear();
  ExtrasHandler.BeginPage();
  Parser.Execute();

  facts.HasText = !Parser.CachedText().empty();
  // Pages go on to others; the copies of a huge one are not kept meanwhile.
  constexpr std::size_t KeptPageBytes = 1u << 20;
  Parser.ReleaseContent(KeptPageBytes);
  facts.Title = Title;
  facts.TextAndLinks = fingerprint ? VisibleText.TextAndLinks(Links) : TFingerprint{};
  if (NofollowRespected) DropNofollowLinks();
  facts.Links.swap(Links);
  facts.LinkTexts.swap(Handlers.LinkTexts());
  Handlers.LinkTexts().clear();
  facts.BaseHref = Handlers.BaseHref();
  facts.Hints = std::move(Hints);
  Shell.TextBytes = VisibleText.TextBytes();
  facts.Shell = Shell;
  std::swap(facts.Extras, Extras);
  Handlers.TakeCarry(facts.Carry);
}

void TPageReading::DropNofollowLinks() {
  if (Hints.NoFollow) {
    Handlers.ClearLinks();
    return;
  }
  const std::vector<std::size_t>& marked = Handlers.NofollowLinks();
  if (marked.empty()) return;
  // The links' texts, when gathered, stay beside their links.
  TStringList& texts = Handlers.LinkTexts();
  const bool withTexts = texts.size() == Links.size();
  std::size_t kept = 0, next = 0;
  for (std::size_t i = 0; i < Links.size(); ++i) {
    if (next < marked.size() && marked[next] == i) {
      ++next;
      continue;
    }
    if (kept != i) {
      std::swap(Links[kept], Links[i]);
      if (withTexts) std::swap(texts[kept], texts[i]);
    }
    ++kept;
  }
  Links.resize(kept);
  if (withTexts) texts.resize(kept);
}

void TPageCarry::Apply(TPageFacts& facts) {
  const TPageCarryFacts& carry = facts.Carry;
  if (carry.HasLeadingText && !carry.TitleAfterTag && EqualsLowerAscii(LastTag, "title")) facts.Title = carry.LeadingText;
  if (carry.HasTag) LastTag = carry.LastTag;
}
