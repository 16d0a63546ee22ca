/*
 * Times the list and text routines that work on URLs: lookups and inserts in TSortedStringList,
 * and searching, replacing and comparing through StringManager and CompareNoCase. Each benchmark
 * builds its input before the timed loop, so only the calls inside the loop count. The inputs are
 * generated by fixed formulas and are the same in every run.
 */
#include <benchmark/benchmark.h>
#include <string>
#include "text/StrMan.h"

static void VisitedContains(benchmark::State& s) {
  TSortedStringList list;
  // 7919 shares no factor with 100000, so each page number comes up exactly once, in scattered
  // order. The largest product, 791,892,081, still fits an int; 300,000 entries would overflow it.
  for (int i = 0; i < 100000; ++i) list.Add("http://www.example.com/section/page" + std::to_string(i * 7919 % 100000) + ".html");
  std::vector<std::string> keys;
  // The largest number is 999 * 97 = 96903, so every page is in the list, but in other letter
  // case.
  for (int i = 0; i < 1000; ++i) keys.push_back("HTTP://www.example.com/section/PAGE" + std::to_string(i * 97) + ".html");
  size_t k = 0;
  for (auto _ : s) { benchmark::DoNotOptimize(list.Contains(keys[k++ % keys.size()])); }
}
BENCHMARK(VisitedContains);

static void VisitedAdd(benchmark::State& s) {
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; ++i) keys.push_back("http://www.example.com/section/page" + std::to_string(i * 7919 % 100000) + ".html");
  for (auto _ : s) { TSortedStringList list; for (auto& k : keys) list.Add(k); benchmark::DoNotOptimize(list.Count()); }
}
BENCHMARK(VisitedAdd)->Unit(benchmark::kMillisecond);

static void FilterNoCase(benchmark::State& s) {
  std::string url = "http://www.example.com/section/sub/page-with-a-longer-name.html?x=1&y=2";
  for (auto _ : s) { benchmark::DoNotOptimize(StringManager.FindText("MAILTO:", url, true, 1)); benchmark::DoNotOptimize(StringManager.FindText("Example.COM", url, true, 1)); }
}
BENCHMARK(FilterNoCase);

static void FindNoCaseLong(benchmark::State& s) {
  // Each of the 80,660 "a" bytes starts a match that fails at the next byte; the only full match
  // is at the very end.
  std::string text(1 << 20, 'x'); for (size_t i = 0; i < text.size(); i += 13) text[i] = 'a'; text += "ABCD";
  for (auto _ : s) benchmark::DoNotOptimize(StringManager.FindNoCase("abcd", text, 1));
  s.SetBytesProcessed(s.iterations() * text.size());
}
BENCHMARK(FindNoCaseLong);

static void FindExactLong(benchmark::State& s) {
  std::string text(1 << 20, 'x'); for (size_t i = 0; i < text.size(); i += 13) text[i] = 'a'; text += "abcd";
  for (auto _ : s) benchmark::DoNotOptimize(StringManager.FindExact("abcd", text, 1));
  s.SetBytesProcessed(s.iterations() * text.size());
}
BENCHMARK(FindExactLong);

static void ReplaceAmpMany(benchmark::State& s) {
  // Each 8-byte piece holds one "&", so 800,000 bytes grow to 1,200,000. The replacement itself
  // contains "&" and must not be searched again.
  std::string text; for (int i = 0; i < 100000; ++i) text += "a&b <c> ";
  for (auto _ : s) benchmark::DoNotOptimize(StringManager.ReplaceAll("&", "&amp;", text, true, false, false, WordDelimiters()));
  s.SetBytesProcessed(s.iterations() * text.size());
}
BENCHMARK(ReplaceAmpMany);

static void CompareShared(benchmark::State& s) {
  // The first 39 characters are equal and the difference is 5 against 6, so nearly the whole URL
  // is compared.
  std::string a = "http://www.example.com/section/page12345.html", b = "http://www.example.com/section/page12346.html";
  for (auto _ : s) benchmark::DoNotOptimize(CompareNoCase(a, b));
}
BENCHMARK(CompareShared);

// The crawl's visited list at a million URLs, asked for URLs in an order that leaves the
// caches cold: half of them in the list, half not (the links of a page that are new).
static void VisitedContainsAtAMillion(benchmark::State& s) {
  constexpr int entries = 1000000;
  TSortedStringList list;
  for (int i = 0; i < entries; ++i) list.Add("http://www.example.com/s" + std::to_string(i % 97) + "/page" + std::to_string(i) + ".html");
  std::vector<std::string> keys;
  for (int i = 0; i < (1 << 20); ++i) {
    // The product needs 64 bits. Numbers below 1,000,000 are in the list and the rest are not: i =
    // 0 gives 0, a hit, and i = 1 gives 1348951, a miss. The URL formula must stay the same as the
    // one used to fill the list, or the hits vanish.
    const int n = static_cast<int>((static_cast<long long>(i) * 7919 * 104729) % (2 * entries));
    keys.push_back("http://www.example.com/s" + std::to_string(n % 97) + "/page" + std::to_string(n) + ".html");
  }
  std::size_t k = 0;
  for (auto _ : s) benchmark::DoNotOptimize(list.Contains(keys[k++ % keys.size()]));
}
BENCHMARK(VisitedContainsAtAMillion);
