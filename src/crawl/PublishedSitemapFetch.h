#pragma once
// TPublishedSitemapReader: gathers the pages of the site map a site publishes, from a local
// file, an http or https URL, or the "Sitemap:" lines of the site's robots.txt, following a
// sitemap index to its parts. One request at a time on one client made like the crawl's
// (user agent, proxy, trusted certificates, a bounded body), each bounded by the crawl's
// time-out. Whatever a file holds, the reading ends, and says what it could not read.

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crawl/CrawlEngine.h"
#include "crawl/HttpClient.h"
#include "output/SitemapReading.h"
#include "text/StringLists.h"

struct TPublishedSitemapSettings {
  THttpSettings Http;
  int TimeoutMs = 30000;
  // The crawl's origin, "scheme://host[:port]/": its robots.txt names the site maps, and
  // the parts of an index are read only from its site (or the site of the index's URL).
  std::string OriginRoot;
};

struct TPublishedSitemap {
  std::vector<std::string> Urls;      // the pages, normal form, each once, in the order read
  std::vector<std::string> Problems;  // each names its file
  std::size_t FilesRead = 0;          // site map files whose pages were taken (not indexes)
  std::size_t FilesUnread = 0;        // files named that could not be read or were refused
};

class TPublishedSitemapReader {
 public:
  static constexpr const char* RobotsSource = "robots";
  static constexpr std::size_t MaxFiles = 1000;  // site map files read at most, indexes included
  static constexpr int MaxIndexDepth = 3;        // an index within an index within an index
  static constexpr std::size_t MaxUrls = 2000000;

  TPublishedSitemapReader(THttpClientFactory makeClient, TPublishedSitemapSettings settings);
  ~TPublishedSitemapReader();
  TPublishedSitemapReader(const TPublishedSitemapReader&) = delete;
  TPublishedSitemapReader& operator=(const TPublishedSitemapReader&) = delete;

  // source: RobotsSource, an http or https URL, or a local file path. onDone is called once
  // when everything is read (or Abort), from the event loop or within this call.
  void Start(const std::string& source, std::function<void()> onDone);
  // Ends the reading at once; what was read so far stays in Result().
  void Abort();
  bool Done() const { return Finished; }
  const TPublishedSitemap& Result() const { return Found; }

 private:
  struct TPending {
    std::string Location;  // a URL in normal form, or a file path
    bool IsFile = false;
    bool IsRobots = false;
    int Depth = 0;  // how many indexes lead to it
  };

  // False when the file was named before (it is not read again).
  bool Enqueue(TPending pending, const std::string& namedBy);
  void EnqueueNamed(const std::vector<TPending>& named, const std::string& namedBy);
  void ReadNext();
  void RequestDone(std::uint64_t requestId, THttpFailure failure);
  void TakeFile(const TPending& file, std::string_view bytes);
  void TakeRobots(const TPending& robots, std::string_view bytes);
  void TakeIndex(const TPending& index, const std::vector<std::string>& locations);
  void TakePages(const TPending& file, const std::vector<std::string>& locations);
  void Problem(const std::string& location, const std::string& what);
  void Unread(const std::string& location, const std::string& why);
  void Finish();

  THttpClientFactory MakeClient;
  TPublishedSitemapSettings Settings;
  std::unique_ptr<THttpClient> Client;
  QObject Context;  // the owner of the posted steps: none runs after the reader is gone
  QTimer Watchdog;
  std::deque<TPending> Pending;
  TPending Current;
  std::string Body;
  std::uint64_t CurrentRequest = 0;
  bool TimedOut = false;
  TSortedStringList SeenFiles{TLetterCase::Exact};
  TSortedStringList SeenUrls{TLetterCase::Exact};
  std::size_t FilesNamed = 0;
  bool FilesCut = false, UrlsCut = false;
  TPublishedSitemap Found;
  std::function<void()> OnDone;
  bool Finished = false;
};
