#pragma once
// The crawl's queue: entries still to be fetched, each a depth and a URL in normal form.
// The dispatcher takes the entry that sorts first: the lowest depth (as a number), then
// the URL with letter case ignored, then its bytes. The same URL at two depths is two
// entries; an equal entry (same depth, same URL) is not added twice, the URL compared
// exactly or, for servers that fold case, with letter case ignored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/RecordSet.h"

// One queue entry: the number of links followed from the starting page (0 for it) and the
// URL that is requested.
struct TQueueEntry {
  int Depth = 0;
  std::string Url;

  friend bool operator==(const TQueueEntry&, const TQueueEntry&) = default;
};

inline TQueueEntry QueueEntryOfRecord(const TRecordSet& set, TRecordSet::TRecord record) {
  return {static_cast<int>(set.RankOf(record)), std::string(set.TextOf(record))};
}

class TCrawlQueue {
 public:
  using const_iterator = TRecordIterator<TQueueEntry, QueueEntryOfRecord>;

  explicit TCrawlQueue(TLetterCase urlCase = TLetterCase::Exact) : Set(true, urlCase) {}

  // True when the entry was new and has been added. Depths are never negative.
  bool Add(int depth, std::string_view url) { return Set.Add(Rank(depth), url); }
  bool Add(const TQueueEntry& entry) { return Add(entry.Depth, entry.Url); }
  bool Contains(const TQueueEntry& entry) const { return Set.Contains(Rank(entry.Depth), entry.Url); }
  bool Remove(const TQueueEntry& entry) { return Set.Remove(Rank(entry.Depth), entry.Url); }
  // The entry handed out next; the queue must not be empty.
  TQueueEntry First() const { return QueueEntryOfRecord(Set, Set.First()); }
  // The URL of First(), valid until the queue changes.
  std::string_view FirstUrl() const { return Set.TextOf(Set.First()); }
  void RemoveFirst() { Set.RemoveFirst(); }
  void Clear() { Set.Clear(); }
  // Empties the queue; from now on its URLs compare as urlCase says.
  void Reset(TLetterCase urlCase) { Set.Reset(urlCase); }
  bool Empty() const { return Set.Empty(); }
  std::size_t Count() const { return Set.Count(); }
  // In the order of hand-out, over a snapshot that any change to the queue ends.
  const_iterator begin() const { return const_iterator::Begin(Set); }
  const_iterator end() const { return const_iterator::End(Set); }

 private:
  static std::uint32_t Rank(int depth) { return depth < 0 ? 0u : static_cast<std::uint32_t>(depth); }
  TRecordSet Set;
};
