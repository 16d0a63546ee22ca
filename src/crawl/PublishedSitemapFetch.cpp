/*
 * Reads published site maps, starting from robots.txt, a URL or a local file, and gathers their
 * page URLs, counts and problems in Found. Pending is the queue that drives it: ReadNext takes one
 * file at a time, TakeFile sorts it by kind, and robots files and indexes add further files
 * through Enqueue. Local files are handled in a loop; a URL starts one request and returns, and
 * RequestDone resumes the queue from the event loop. Finish reports once, when the queue is empty
 * or on Abort.
 */
#include "crawl/PublishedSitemapFetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "discovery/RobotsRules.h"
#include "discovery/RobotsSitemaps.h"
#include "discovery/SameSite.h"
#include "discovery/Url.h"

namespace {

// At most limit + 1 bytes of a local file, so that a larger one is seen to be larger; a
// device or pipe is read the same bounded way. Empty with the system's reason on failure.
bool ReadFileBounded(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) {
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; such a pipe then reads as
  // an empty file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  while (bytes.size() <= limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

TPublishedSitemapReader::TPublishedSitemapReader(THttpClientFactory makeClient, TPublishedSitemapSettings settings)
    : MakeClient(std::move(makeClient)), Settings(std::move(settings)) {
  Watchdog.setSingleShot(true);
  // The timer only aborts: the queue moves on when the client reports the aborted request to
  // RequestDone, which finds TimedOut set.
  QObject::connect(&Watchdog, &QTimer::timeout, &Context, [this] {
    if (!Client || CurrentRequest == 0) return;
    TimedOut = true;
    Client->Abort();
  });
}

// The callback captures this, so it is unhooked before the members go: nothing the client still
// reports may reach a half-destroyed reader.
TPublishedSitemapReader::~TPublishedSitemapReader() {
  if (Client) Client->OnRequestDone = nullptr;
}

// A local file can be read to the end within this call, so onDone may run before Start returns.
// Nothing here resets Finished, so one reader serves one Start.
void TPublishedSitemapReader::Start(const std::string& source, std::function<void()> onDone) {
  OnDone = std::move(onDone);
  TPending first;
  if (source == RobotsSource) {
    first.Location = Settings.OriginRoot + "robots.txt";
    first.IsRobots = true;
  } else if (const TUrl url = TUrl::FromText(source); !url.IsEmpty()) {
    first.Location = url.Text();
  } else {
    first.Location = source;
    first.IsFile = true;
  }
  Enqueue(std::move(first), {});
  ReadNext();
}

void TPublishedSitemapReader::Abort() {
  Pending.clear();
  Watchdog.stop();
  if (Client && CurrentRequest != 0) {
    // The callback goes first, so that the aborted request cannot come back through RequestDone;
    // Finish below reports instead, with what was found so far.
    Client->OnRequestDone = nullptr;
    Client->Abort();
    CurrentRequest = 0;
  }
  Finish();
}

void TPublishedSitemapReader::Problem(const std::string& location, const std::string& what) {
  Found.Problems.push_back(location + ": " + what);
}

void TPublishedSitemapReader::Unread(const std::string& location, const std::string& why) {
  Problem(location, why);
  ++Found.FilesUnread;
}

// False means only that the location was named before. A file past MaxFiles gives true although it
// is not queued, so that EnqueueNamed does not take it for a cycle.
bool TPublishedSitemapReader::Enqueue(TPending pending, const std::string& namedBy) {
  if (!SeenFiles.Add(pending.Location)) return false;
  // FilesNamed counts the files ever queued, not those still waiting, so the limit holds for the
  // whole run. Passing it is told once, while each further file still counts as unread.
  if (FilesNamed >= MaxFiles) {
    if (!FilesCut) Problem(namedBy, "more than " + std::to_string(MaxFiles) + " site map files; the rest are not read");
    FilesCut = true;
    ++Found.FilesUnread;
    return true;
  }
  ++FilesNamed;
  Pending.push_back(std::move(pending));
  return true;
}

void TPublishedSitemapReader::EnqueueNamed(const std::vector<TPending>& named, const std::string& namedBy) {
  // Told once for each file that names others again; nothing is read twice.
  bool namesItself = false;
  std::size_t again = 0;
  std::string firstAgain;
  for (const TPending& file : named) {
    if (Enqueue(file, namedBy)) continue;
    if (file.Location == namedBy) {
      namesItself = true;
    } else if (again++ == 0) {
      // Only the first repeat is kept, since a location is quoted only when there is just one; for
      // two or more the message gives the count.
      firstAgain = file.Location;
    }
  }
  if (namesItself) Problem(namedBy, "the index names itself; not read again");
  if (again == 1) Problem(namedBy, "names " + firstAgain + ", already read (a cycle); not read again");
  else if (again > 1) Problem(namedBy, std::to_string(again) + " site maps named are already read (a cycle); not read again");
}

void TPublishedSitemapReader::ReadNext() {
  while (!Pending.empty()) {
    Current = std::move(Pending.front());
    Pending.pop_front();
    if (Current.IsFile) {
      std::string error;
      if (!ReadFileBounded(Current.Location, MaxSitemapFileBytes, Body, error)) {
        Unread(Current.Location, "cannot be read: " + error);
        continue;
      }
      TakeFile(Current, Body);
      continue;
    }
    // Made at the first URL and kept for later ones, so a run over a single local file of pages
    // makes no client.
    if (!Client) {
      auto pool = std::make_shared<THttpPoolSettings>();
      pool->MaxHostConnections = 1;
      pool->ConnectTimeoutMs = Settings.TimeoutMs;
      Client = MakeClient(pool);
      TCrawlEngine::ApplyHttpSettings(*Client, Settings.Http);
      Client->Accept = "application/xml, text/xml, text/plain, */*";
      Client->OnRequestDone = [this](THttpClient&, std::uint64_t requestId, THttpFailure failure) {
        RequestDone(requestId, failure);
      };
    }
    Body.clear();
    const std::size_t cap = Current.IsRobots ? RobotsMaxBytes : MaxSitemapFileBytes;
    Client->MaxBodyBytes = cap + 1;
    Client->URL = Current.Location;
    Client->SetReceiveStream(&Body);
    // A redirect may move within the site of the URL asked for, never to another one.
    const std::string host(TUrl::FromText(Current.Location).Host());
    Client->RedirectAllowed = [host](const std::string& target) {
      return IsSameSite(host, TUrl::FromText(target).Host());
    };
    TimedOut = false;
    CurrentRequest = Client->GetASync();
    Watchdog.start(Settings.TimeoutMs);
    return;
  }
  Finish();
}

void TPublishedSitemapReader::RequestDone(std::uint64_t requestId, THttpFailure failure) {
  // A completion that is not the current request's is dropped, so that it cannot use up Current
  // and Body.
  if (requestId != CurrentRequest) return;
  CurrentRequest = 0;
  Watchdog.stop();
  const int status = Client->StatusCode();
  // Tested first, because the watchdog's abort also ends the request early and the reason told
  // should be the timeout.
  if (TimedOut) {
    Unread(Current.Location, "no answer within " + std::to_string(Settings.TimeoutMs / 1000) + " seconds");
  } else if (failure != THttpFailure::None) {
    Unread(Current.Location, std::string("cannot be fetched: ") + HttpFailureText(failure));
  } else if (status < 200 || status > 299) {
    Unread(Current.Location, "answered " + std::to_string(status));
  } else {
    TakeFile(Current, Body);
  }
  Body.clear();
  // The next request starts from the event loop, once this completion has fully ended.
  QTimer::singleShot(0, &Context, [this] {
    // Abort may have finished the run since this call was posted. If the reader itself is gone, so
    // is Context, and Qt drops the call.
    if (!Finished) ReadNext();
  });
}

void TPublishedSitemapReader::TakeFile(const TPending& file, std::string_view bytes) {
  if (file.IsRobots) return TakeRobots(file, bytes);
  const TSitemapFile read = ReadSitemapFile(bytes);
  for (const std::string& problem : read.Problems) Problem(file.Location, problem);
  switch (read.Kind) {
    case TSitemapFileKind::Refused:
      ++Found.FilesUnread;
      break;
    case TSitemapFileKind::Index:
      TakeIndex(file, read.Locations);
      break;
    case TSitemapFileKind::UrlSet:
    case TSitemapFileKind::Text:
      TakePages(file, read.Locations);
      break;
  }
}

void TPublishedSitemapReader::TakeRobots(const TPending& robots, std::string_view bytes) {
  const std::vector<std::string> lines = RobotsSitemapLines(bytes);
  if (lines.empty()) return Unread(robots.Location, "names no site map (no Sitemap: line)");
  std::vector<TPending> named;
  for (const std::string& line : lines) {
    const TUrl url = ResolveUrl(robots.Location, line);
    // There is no same-site test here, unlike for an index's parts: robots.txt may name site maps
    // on other hosts. They start at depth 0, as a source given directly does.
    if (url.IsEmpty()) Problem(robots.Location, "Sitemap: " + line + " is no http or https URL; not read");
    else named.push_back({url.Text(), false, false, 0});
  }
  EnqueueNamed(named, robots.Location);
}

void TPublishedSitemapReader::TakeIndex(const TPending& index, const std::vector<std::string>& locations) {
  // Depth counts the indexes above this file: a first index has 0 and its parts 1. Were the limit
  // 2, indexes at 0 and 1 would be followed and one at 2 refused.
  if (index.Depth >= MaxIndexDepth) {
    return Unread(index.Location,
                  "an index nested deeper than " + std::to_string(MaxIndexDepth) + " indexes; its site maps are not read");
  }
  // The parts come from the site of the index's URL; a local index's from the crawl's site.
  const std::string base = index.IsFile ? Settings.OriginRoot : index.Location;
  const std::string site(TUrl::FromText(base).Host());
  std::size_t notUrls = 0, offSite = 0;
  std::vector<TPending> named;
  for (const std::string& location : locations) {
    const TUrl url = ResolveUrl(base, location);
    if (url.IsEmpty()) ++notUrls;
    else if (!IsSameSite(site, url.Host())) ++offSite;
    else named.push_back({url.Text(), false, false, index.Depth + 1});
  }
  EnqueueNamed(named, index.Location);
  if (notUrls > 0) Problem(index.Location, Plural(notUrls, "entry is", "entries are") + " no http or https URL; not read");
  if (offSite > 0) Problem(index.Location, Plural(offSite, "site map is", "site maps are") + " on another site; not read");
}

void TPublishedSitemapReader::TakePages(const TPending& file, const std::vector<std::string>& locations) {
  const std::string base = file.IsFile ? Settings.OriginRoot : file.Location;
  std::size_t notUrls = 0, leftOut = 0;
  for (const std::string& location : locations) {
    const TUrl url = ResolveUrl(base, location);
    if (url.IsEmpty()) {
      ++notUrls;
    } else if (Found.Urls.size() >= MaxUrls) {
      ++leftOut;
    } else if (SeenUrls.Add(url.Text())) {
      Found.Urls.push_back(url.Text());
    }
  }
  if (notUrls > 0) Problem(file.Location, Plural(notUrls, "entry is", "entries are") + " no http or https URL; left out");
  if (leftOut > 0 && !UrlsCut) {
    Problem(file.Location, "more than " + std::to_string(MaxUrls) + " pages in the site maps; the rest are left out");
    UrlsCut = true;
  }
  // Counts files that list pages, even when their entries were all left out; robots.txt and
  // indexes are not counted.
  ++Found.FilesRead;
}

void TPublishedSitemapReader::Finish() {
  if (Finished) return;
  // Set before the call, so that an Abort from within OnDone does not report a second time.
  Finished = true;
  if (OnDone) OnDone();
}
