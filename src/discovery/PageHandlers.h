#pragma once
// The page content handlers: while the tokenizer reads a page they take its title
// (the last text run right after a "title" tag) and the raw links of its "a href" and
// "frame src" tags. The title and link list belong to the caller.

#include <string>
#include <string_view>

#include "discovery/xplic.h"
#include "text/StringLists.h"

class TPageHandlers {
 public:
  TPageHandlers(std::string& pageTitle, TStringList& pageLinkList);

  // Wires OnTag and OnText of the tokenizer to the two handlers.
  void Attach(TkocHttpinterp& parser);

  void LegHtmlParser1Tag(TkocHttpinterp& sender, std::string_view htmlTag, const TStringList& attributes);
  void LegHtmlParser1Text(TkocHttpinterp& sender, std::string_view token);

  // The most recent tag name; lives across pages and crawls.
  const std::string& LastTagName() const { return LastTag; }

 private:
  std::string& PageTitle;
  TStringList& PageLinkList;
  std::string LastTag;
};

// Value of the first "key=value" entry whose key matches (case ignored); empty when none.
std::string_view AttributeValue(const TStringList& attributes, std::string_view key);
