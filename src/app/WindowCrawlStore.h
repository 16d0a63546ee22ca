#pragma once
// The window's crawl store: the site's state file at its default place, opened at every
// Start. When it holds an unfinished crawl of the address, the user is asked whether to
// continue it. A store that cannot be used leaves the crawl without one.

#include <QTimer>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>

#include "crawl/CrawlEngine.h"
#include "store/CrawlStore.h"

class QWidget;

class TWindowCrawlStore {
 public:
  explicit TWindowCrawlStore(TCrawlEngine& engine);
  ~TWindowCrawlStore();
  TWindowCrawlStore(const TWindowCrawlStore&) = delete;
  TWindowCrawlStore& operator=(const TWindowCrawlStore&) = delete;

  // Opens the store for a Start of crawl and begins its run, or, when the user chooses to
  // continue an unfinished one, gives its seed and takes its settings into crawl. False
  // when the user cancelled the Start.
  bool OpenForStart(QWidget* parent, TCrawlSettings& crawl, std::optional<TCrawlSeed>& seed);
  // Stop/Pause: what the crawl did so far is committed.
  void Commit();
  // The window closes while a crawl is under way or paused: the run stays resumable.
  void CrawlInterrupted();
  // The crawl has a store (so its pages are dated by their content).
  bool Active() const { return Store && Store->Usable(); }
  // The store of the last crawl while it is open (until the next Start); null without one.
  TCrawlStore* OpenStore() { return Active() ? Store.get() : nullptr; }
  // After a complete crawl with a store, what changed since the last complete one
  // ("Since the last crawl: 1 new, 2 changed, ..."); empty without a store.
  std::string ChangesSummary() const;

 private:
  void Close();

  TCrawlEngine& Engine;
  std::unique_ptr<TCrawlStore> Store;
  QTimer CommitTimer;  // a quiet stretch of the crawl still commits within a second
  std::int64_t Started = 0;  // of the crawl's Start, seconds since 1970
};
