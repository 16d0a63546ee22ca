#pragma once
// TStringManager: the text toolbox every subsystem uses to search, cut, split and replace.
// Texts are byte strings. Positions at this interface are 1-based and 0 means "not found".

#include <string>
#include <string_view>

#include "CharTables.h"
#include "StringLists.h"

class TStringManager {
 public:
  int FindText(std::string_view needle, std::string_view text, bool ignoreCase, int start) const;
  int FindExact(std::string_view needle, std::string_view text, int start) const;
  int FindNoCase(std::string_view needle, std::string_view text, int start) const;
  // Last occurrence beginning at or before limit; a limit below 1 (the callers pass -1)
  // means the end of the text.
  int FindLast(std::string_view needle, std::string_view text, int limit) const;

  std::string TextBefore(std::string_view delimiter, std::string_view text, int start) const;
  std::string TextAfter(std::string_view delimiter, std::string_view text, int start) const;
  std::string TextAfterLast(std::string_view delimiter, std::string_view text) const;
  std::string TextBeforeLast(std::string_view delimiter, std::string_view text) const;
  std::string TextFrom(std::string_view text, int start) const;

  // Appends each maximal run of characters outside the set to the list.
  void SplitText(std::string_view text, TStringList& list, const TCharSet& set) const;
  void SplitText(std::string_view text, TSortedStringList& list, const TCharSet& set) const;
  TStringList SplitText(std::string_view text, const TCharSet& set) const;
  int CountWords(std::string_view text, const TCharSet& set) const;

  std::string ReplaceAll(std::string_view find, std::string_view replacement, std::string_view source,
                         bool ignoreCase, bool wholeWord, bool keepCase, const TCharSet& delimiters) const;
  std::string ReplaceChars(std::string_view text, const TCharSet& set, char with) const;
  std::string CollapseSpaces(std::string_view text, bool upperCase) const;
};

// The single instance, for the whole run.
extern const TStringManager StringManager;

// Drops leading and trailing characters with codes 0 to 32.
std::string_view TrimBlanks(std::string_view text);

// Every space as "%20", nothing else changed.
std::string EncodeSpaces(std::string_view url);
// ReplaceAll with letter case ignored, anywhere in the text (not whole words only).
std::string ReplaceAllNoCase(std::string_view find, std::string_view replacement, std::string_view source);
