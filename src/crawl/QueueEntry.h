#pragma once
// TQueueEntry: one entry of the crawl's queue as a value.

#include <string>
#include <string_view>

// The depth of the page and its URL text in normal form. The queue keeps entries as their
// Text(), so that its order (the depth as decimal text, then the URL, letter case ignored)
// decides what is dispatched first.
struct TQueueEntry {
  int Depth = 0;
  std::string Url;

  static TQueueEntry FromText(std::string_view text);
  std::string Text() const { return std::to_string(Depth) + "!" + Url; }
};
