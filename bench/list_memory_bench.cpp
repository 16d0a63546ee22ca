// Heap bytes per entry of the crawl's lists at a million entries (mallinfo2: bytes in use
// before and after filling), and the time to fill them. URLs as a generated site has them.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <string>

#include "output/ResultRows.h"
#include "text/StringLists.h"

namespace {

std::string PageUrl(std::int64_t i) {
  return "http://127.0.0.1:40000/s" + std::to_string(i % 20) + "/t" + std::to_string(i / 20 % 10) + "/p" +
         std::to_string(i) + ".html";
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks and mmapped ones
}

void BM_SortedListBytesPerUrl(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  double perEntry = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    TSortedStringList list;
    for (std::int64_t i = 0; i < count; ++i) list.Add(PageUrl(i * 7919 % count));
    perEntry = static_cast<double>(HeapInUse() - before) / static_cast<double>(count);
    benchmark::DoNotOptimize(list.Count());
  }
  state.counters["bytes_per_entry"] = perEntry;
}
BENCHMARK(BM_SortedListBytesPerUrl)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The queue's pattern: entries "depth!url" added and taken from the front, so that removed
// entries are copied away now and then; bytes per entry at the end, with half still queued.
void BM_QueueBytesPerEntry(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  double perEntry = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    TSortedStringList queue;
    for (std::int64_t i = 0; i < count; ++i) {
      queue.Add(std::to_string(i / 100000) + "!" + PageUrl(i * 7919 % count));
      if (i % 2 == 1) queue.RemoveFirst();
    }
    perEntry = static_cast<double>(HeapInUse() - before) / static_cast<double>(queue.Count());
    benchmark::DoNotOptimize(queue.First());
  }
  state.counters["bytes_per_entry"] = perEntry;
}
BENCHMARK(BM_QueueBytesPerEntry)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResultRowsBytesPerRow(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  double perRow = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    TResultRows rows;
    for (std::int64_t i = 0; i < count; ++i)
      rows.push_back({"Page " + std::to_string(i) + " - Generated site", PageUrl(i)});
    perRow = static_cast<double>(HeapInUse() - before) / static_cast<double>(count);
    benchmark::DoNotOptimize(rows.size());
  }
  state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_ResultRowsBytesPerRow)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
