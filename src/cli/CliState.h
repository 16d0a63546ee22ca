#pragma once
// The command line's crawl state: which store a crawl uses, the settings a run keeps, and
// whether it starts fresh or continues an unfinished run.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "store/CrawlStore.h"

// The options given on the command line whose value differs from the stored run's.
std::vector<std::string> DifferingOptions(const TRunSettings& stored, const TCliOptions& options);

struct TCliState {
  std::unique_ptr<TCrawlStore> Store;  // null: the crawl runs without one
  std::optional<TCrawlSeed> Seed;      // set: the crawl continues the stored run
  int Exit = -1;                       // >= 0: the crawl must not start; exit with it
  // Set when the store is a temporary one (--no-state with a report asked for): the crawl
  // is otherwise one without a store, and the folder goes when the report is written.
  std::string TemporaryFolder;
  bool Persistent() const { return Store != nullptr && TemporaryFolder.empty(); }
};

// Opens the store for the crawl of startingUrl and begins or resumes its run, telling on
// stderr what the user should know; with --resume, options take the stored run's settings.
TCliState OpenCliState(TCliOptions& options, const std::string& startingUrl);
// Closes the store and removes a temporary one with its folder.
void CloseCliState(TCliState& state);
