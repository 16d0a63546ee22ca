#pragma once
// The page content handlers: while the tokenizer reads a page they take its title
// (the last text run right after a "title" tag) and the raw links of its "a href" and
// "frame src" tags. The title and link list belong to the caller.

#include <cstddef>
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
  const std::string& LastTagName() const;

 private:
  std::string_view LastTag() const;

  std::string& PageTitle;
  TStringList& PageLinkList;
  // The last tag name, kept without a string assignment per tag: a short name in
  // ShortTag (LongTag unused), a longer one in LongTag.
  static constexpr std::size_t ShortTagRoom = 32;
  char ShortTag[ShortTagRoom] = {};
  std::size_t ShortTagLength = 0;
  bool TagIsLong = false;
  std::string LongTag;
  mutable std::string LastTagCopy;
};

// Value of the first "key=value" entry whose key matches (case ignored); empty when none.
std::string_view AttributeValue(const TStringList& attributes, std::string_view key);
