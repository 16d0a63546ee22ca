/*
 * Splits a queue text at its first "!", so that a later "!" stays in the URL.
 */
#include "crawl/QueueEntry.h"

#include <charconv>

TQueueEntry TQueueEntry::FromText(std::string_view text) {
  TQueueEntry entry;
  const std::size_t bang = text.find('!');
  // Without a "!" the whole text is the URL, at depth 0.
  if (bang == std::string_view::npos) {
    entry.Url = std::string(text);
    return entry;
  }
  std::from_chars(text.data(), text.data() + bang, entry.Depth);
  entry.Url = std::string(text.substr(bang + 1));
  return entry;
}
