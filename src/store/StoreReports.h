#pragma once
// What a run of the crawl store tells after the crawl: every URL it met with what became of
// it, the links to URLs that failed or answered 4xx/5xx, and the pages that link a URL. Read
// through a connection of its own (beside the store's writer, as WAL allows), streamed row
// by row, so a crawl of millions of pages is told without holding them: what is held is two
// numbers a URL id, for the links' counts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/UrlFacts.h"

class TSqliteDatabase;

// A URL as the report tells it: its facts (Referrer: the first page met that links it) and
// how many pages link it.
struct TReportedUrl {
  TUrlFacts Facts;
  std::int64_t Inlinks = 0;
};

// A link to a URL that failed or answered 4xx/5xx.
struct TBrokenLink {
  std::string From, To;
  int Status = 0;
  TUrlVerdict Verdict = TUrlVerdict::Status;
  THttpFailure Failure = THttpFailure::None;
  std::string Text;  // the link's text, when gathered
};

class TStoreReports {
 public:
  // Opens the store's file for reading; null with problem set when it cannot be read.
  static std::unique_ptr<TStoreReports> Open(const std::string& path, std::string& problem);
  ~TStoreReports();

  // Every URL the run met, in the order first met. False with problem set when the store
  // could not be read (rows told before stand).
  bool ForEachUrl(std::int64_t runId, const std::function<void(const TReportedUrl&)>& take, std::string& problem);
  // Each link of a page the run read to a URL it settled as failed or 4xx/5xx: one per
  // page and target (a page that links a URL twice tells its first link), in page order.
  bool ForEachBrokenLink(std::int64_t runId, const std::function<void(const TBrokenLink&)>& take,
                         std::string& problem);
  // The pages the run read that link url, in the order first met; at most maxPages.
  bool PagesLinkingTo(std::int64_t runId, std::string_view url, std::size_t maxPages, std::vector<std::string>& pages,
                      std::string& problem);

 private:
  explicit TStoreReports(std::unique_ptr<TSqliteDatabase> db);
  std::unique_ptr<TSqliteDatabase> Db;
};
