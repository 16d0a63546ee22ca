#include "cli/CliState.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/CliRun.h"

namespace {

void PrintError(const std::string& message) { std::fprintf(stderr, "varnholt-sitemap: %s\n", message.c_str()); }

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Makes the folders of path (mode 0700: the state is the user's own); false when one could
// not be made.
bool MakeFoldersOf(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

TRunSettings RunSettingsOf(const TCliOptions& options) {
  const TCrawlSettings& crawl = options.Crawl;
  return {
      {"--depth", crawl.DepthLimit ? std::to_string(*crawl.DepthLimit) : "all"},
      {"--max-pages", std::to_string(options.MaxPages)},
      {"--must-contain", crawl.MustContain},
      {"--must-contain-all", YesNo(crawl.MustContainAll)},
      {"--must-not-contain", crawl.MustNotContain},
      {"--must-not-contain-all", YesNo(crawl.MustNotContainAll)},
      {"--fold-case", YesNo(crawl.FoldCase)},
      {"--no-robots", YesNo(!crawl.Rules.ObeyRobots)},
      {"--list-all", YesNo(!crawl.Rules.ListIndexableOnly)},
  };
}

std::vector<std::string> DifferingOptions(const TRunSettings& stored, const TCliOptions& options) {
  std::vector<std::string> differing;
  for (const auto& [name, value] : RunSettingsOf(options)) {
    if (!options.Given.contains(name)) continue;
    const auto storedValue = stored.find(name);
    if (storedValue == stored.end() || storedValue->second != value) differing.push_back(name);
  }
  return differing;
}

void ApplyRunSettings(const TRunSettings& stored, TCliOptions& options) {
  // Read back through the command line's own parser, so a stored value means what it meant.
  std::vector<std::string> args;
  for (const auto& [name, value] : stored) {
    if (value == "no") continue;
    args.push_back(name);
    if (value != "yes") args.push_back(value);
  }
  args.push_back(options.StartingUrl);
  const TCliParseResult parsed = ParseCliArguments(args, nullptr);
  if (parsed.Action != TCliAction::Run) return;
  options.Crawl.DepthLimit = parsed.Options.Crawl.DepthLimit;
  options.MaxPages = parsed.Options.MaxPages;
  options.Crawl.MustContain = parsed.Options.Crawl.MustContain;
  options.Crawl.MustContainAll = parsed.Options.Crawl.MustContainAll;
  options.Crawl.MustNotContain = parsed.Options.Crawl.MustNotContain;
  options.Crawl.MustNotContainAll = parsed.Options.Crawl.MustNotContainAll;
  options.Crawl.FoldCase = parsed.Options.Crawl.FoldCase;
  options.Crawl.Rules.ObeyRobots = parsed.Options.Crawl.Rules.ObeyRobots;
  options.Crawl.Rules.ListIndexableOnly = parsed.Options.Crawl.Rules.ListIndexableOnly;
}

TCliState OpenCliState(TCliOptions& options, const std::string& startingUrl) {
  TCliState state;
  if (options.NoState) return state;
  const bool named = !options.StatePath.empty();
  const std::string path = named ? options.StatePath : DefaultStatePath(startingUrl);
  if (path.empty() || (!named && !MakeFoldersOf(path))) {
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
    if (unfinished->StartingUrl != startingUrl) differing.insert(differing.begin(), "URL");
    if (!differing.empty()) {
      PrintError("--resume: the unfinished crawl was made with other settings; these differ: " + Joined(differing));
      state.Exit = CliExit::BadArguments;
      return state;
    }
    ApplyRunSettings(unfinished->Settings, options);
    state.Seed = store.ResumeRun();
    if (!state.Seed) store.BeginRun(startingUrl, RunSettingsOf(options));
  } else {
    if (options.Resume) {
      if (!options.Quiet) PrintError("nothing to resume in " + path + "; starting a fresh crawl");
    } else if (unfinished) {
      PrintError("an unfinished crawl of this site was found (" + std::to_string(unfinished->Listed) +
                 " pages); --resume would continue it");
    }
    store.BeginRun(startingUrl, RunSettingsOf(options));
  }
  state.Store = std::move(opened.Store);
  return state;
}
