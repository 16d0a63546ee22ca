/*
 * Chooses the state store a crawl works with and decides whether its run is new or continued.
 * OpenCliState opens the store, checks the command line against an unfinished run through
 * DifferingOptions, and returns store, seed and a possible exit status in one TCliState. A state
 * file the user named has to work, so its failure ends the program, while failure of the default
 * one costs a warning and the crawl runs without a store.
 */
#include "cli/CliState.h"

#include <cstdio>
#include <string>

#include "cli/CliRun.h"
#include "store/RunSettings.h"

namespace {

void PrintError(const std::string& message) { std::fprintf(stderr, "varnholt-sitemap: %s\n", message.c_str()); }

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::vector<std::string> DifferingOptions(const TRunSettings& stored, const TCliOptions& options) {
  std::vector<std::string> differing;
  for (const auto& [name, value] : RunSettingsOf(options.Crawl, options.MaxPages)) {
    // The logout links setting is judged by the login options: it counts as given when --user or
    // --cookies was.
    const bool given = name == LogoutLinksSetting
                           ? options.Given.contains("--user") || options.Given.contains("--cookies")
                           : options.Given.contains(name);
    // An option left out is no conflict, since a resumed run takes the stored value for it.
    if (!given) continue;
    const auto storedValue = stored.find(name);
    // A setting that the stored run lacks counts as different too.
    if (storedValue == stored.end() || storedValue->second != value) differing.push_back(name);
  }
  return differing;
}

TCliState OpenCliState(TCliOptions& options, const std::string& startingUrl) {
  TCliState state;
  if (options.NoState) return state;
  const bool named = !options.StatePath.empty();
  const std::string path = named ? options.StatePath : DefaultStatePath(startingUrl);
  // Folders are made for the default path alone; a named path is used as it stands.
  if (path.empty() || (!named && !MakeStateFolders(path))) {
    PrintError("warning: no place for the state file" + (path.empty() ? std::string() : " " + path) +
               "; crawling without it");
    return state;
  }
  TCrawlStore::TOptions storeOptions;
  storeOptions.OnFailure = [](const std::string& problem) {
    PrintError("warning: the state file could not be used any more: " + problem + "; the crawl goes on without it");
  };
  TStoreOpenResult opened = TCrawlStore::Open(path, std::move(storeOptions));
  if (!opened.Store) {
    if (named) {
      PrintError("the state file could not be used: " + opened.Message);
      state.Exit = CliExit::StateUnusable;
    } else {
      PrintError("warning: the state file could not be used: " + opened.Message + "; crawling without it");
    }
    return state;
  }
  TCrawlStore& store = *opened.Store;

  const std::optional<TStoredRun> unfinished = store.UnfinishedRun();
  if (options.Resume && unfinished) {
    std::vector<std::string> differing = DifferingOptions(unfinished->Settings, options);
    // The starting URL is not among the compared settings, so it is checked here and listed first.
    if (unfinished->StartingUrl != startingUrl) differing.insert(differing.begin(), "URL");
    if (!differing.empty()) {
      PrintError("--resume: the unfinished crawl was made with other settings; these differ: " + Joined(differing));
      state.Exit = CliExit::BadArguments;
      return state;
    }
    // This has to follow the comparison, which needs the values the user typed.
    ApplyRunSettings(unfinished->Settings, options.Crawl, options.MaxPages);
    state.Seed = store.ResumeRun();
    // Without a seed a fresh run begins in the same store, under the settings just taken over.
    if (!state.Seed) store.BeginRun(startingUrl, RunSettingsOf(options.Crawl, options.MaxPages));
  } else {
    if (options.Resume) {
      if (!options.Quiet) PrintError("nothing to resume in " + path + "; starting a fresh crawl");
    } else if (unfinished) {
      PrintError("an unfinished crawl of this site was found (" + std::to_string(unfinished->Listed) +
                 " pages); --resume would continue it");
    }
    store.BeginRun(startingUrl, RunSettingsOf(options.Crawl, options.MaxPages));
  }
  // Ownership passes on here; after the early return above, the store is closed with the local
  // result.
  state.Store = std::move(opened.Store);
  return state;
}
