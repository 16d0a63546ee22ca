#pragma once
// The page content handlers: while the tokenizer reads a page they take its title
// (the last text run right after a "title" tag), the raw links of its "a href" and
// "frame src" tags and of a refresh "meta" tag, and the href of its first "base" tag.
// The title and link list belong to the caller.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/xplic.h"
#include "text/StringLists.h"

// What a page read on its own leaves for the pages around it.
struct TPageCarryFacts {
  bool HasTag = false;          // the page gave a tag
  std::string LastTag;          // the last one, when it did
  bool HasLeadingText = false;  // a text run before its first tag was given
  std::string LeadingText;      // the last such run
  bool TitleAfterTag = false;   // a run after one of its own title tags set its title
};

class TPageHandlers {
 public:
  TPageHandlers(std::string& pageTitle, TStringList& pageLinkList);

  // Wires OnTag and OnText of the tokenizer to the two handlers and names the tags whose
  // attributes the tag handler reads and the tag whose text the text handler reads.
  void Attach(TkocHttpinterp& parser);

  void LegHtmlParser1Tag(TkocHttpinterp& sender, std::string_view htmlTag, const TStringList& attributes);
  void LegHtmlParser1Text(TkocHttpinterp& sender, std::string_view token);

  // The most recent tag name; lives across pages and crawls.
  const std::string& LastTagName() const;

  // Forgets the base of the previous page; called before each page is read.
  void BeginPage();
  // Forgets the last tag name, for a page read without the pages before it.
  void ForgetLastTag();
  // What the page just read leaves for the pages around it (TPageCarry).
  void TakeCarry(TPageCarryFacts& carry) const;
  // Empties the link list, keeping its strings for the links of later pages, so that most
  // links cost no allocation.
  void ClearLinks();
  // The href of the page's first base element that has one (trimmed, as written); empty
  // when there is none.
  const std::string& BaseHref() const { return PageBase; }
  // Whether the positions of "a" links whose rel holds "nofollow" are noted, and those of
  // the page read last, ascending.
  void NoteNofollowLinks(bool on) { NotesNofollow = on; }
  const std::vector<std::size_t>& NofollowLinks() const { return NofollowLinkPositions; }

 private:
  std::string_view LastTag() const;
  void TakeBase(const TStringList& attributes);
  void TakeRefresh(const TStringList& attributes);
  void AddLink(std::string_view link);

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
  TStringList SpareLinks;
  std::string PageBase;
  bool HasPageBase = false;
  bool NotesNofollow = false;
  std::vector<std::size_t> NofollowLinkPositions;
  // Of the page being read, for TakeCarry.
  bool SawTagOnPage = false;
  bool HasLeadingText = false;
  std::string LeadingText;
  bool TitleAfterTag = false;
};

// Value of the first "key=value" entry whose key matches (case ignored); empty when none.
std::string_view AttributeValue(const TStringList& attributes, std::string_view key);
