#include "discovery/PageReading.h"

#include <utility>

TPageReading::TPageReading() : Handlers(Title, Links), HintsHandler(Hints) {
  Handlers.Attach(Parser);
  HintsHandler.Attach(Parser);
}

void TPageReading::Read(std::string_view body, std::string_view contentType, TPageFacts& facts) {
  // The handlers fill Links; the strings of the list facts held are kept for them.
  Links.swap(facts.Links);
  Handlers.ClearLinks();

  Parser.LoadPage(body, contentType);
  Title = "Untitled";
  Handlers.BeginPage();
  Hints = TIndexingHints{};
  Parser.Execute();

  facts.HasText = !Parser.CachedText().empty();
  facts.Title = Title;
  facts.Links.swap(Links);
  facts.BaseHref = Handlers.BaseHref();
  facts.Hints = std::move(Hints);
}
