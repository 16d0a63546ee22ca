#pragma once
// The command line of the headless crawl: what it asks for, and how it is read.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crawl/CrawlEngine.h"
#include "crawl/CrawlLimits.h"
#include "output/LastmodRule.h"
#include "output/ResultRows.h"
#include "output/SitemapFormat.h"

struct TCliOptions {
  std::string StartingUrl;  // as typed; cleaned later by the engine's own check
  TCrawlSettings Crawl;     // StartingUrl there is filled once the address is accepted
  THttpSettings Http;
  int Threads = ClientCountRange.Default;
  int TimeoutSeconds = TimeoutSecondsRange.Default;
  std::size_t MaxPages = DefaultMaxPages;
  TSitemapFormat Format = TSitemapFormat::Xml;
  TSortOrder Sort = TSortOrder::None;
  std::string OutputPath;  // empty or "-": standard output
  std::string SitemapUrl;  // where the parts of a split site map are published; empty: the site's origin
  // --compare-sitemap: the site's own site map to hold the crawl against ("robots", an http
  // or https URL, or a file); empty: none.
  std::string CompareSitemap;
  // The site map's lastmod; none: content with a crawl store, header without (LastmodSourceFor).
  std::optional<TLastmodSource> Lastmod;
  std::string ChangesPath;  // --changes: the CSV of what changed since the last complete crawl
  std::string ReportPath;       // --report: the CSV of every URL met and what became of it
  bool Quiet = false;
  std::string StatePath;  // --state; empty: the site's default place
  bool NoState = false;
  bool Resume = false;
  std::set<std::string> Given;  // the names of the options given, as typed ("--depth")
  std::string CookiesPath;      // --cookies: a Netscape cookie file, read before the crawl
  // IndexNow: the key (--indexnow, or IndexNowKeyVariable), where its file is and where to
  // submit; no key: nothing is submitted.
  std::string IndexNowKey;
  std::string IndexNowKeyLocation;
  std::string IndexNowEndpoint;
  // A list of sites (SiteList.h): the file, how many are crawled at once, and the share of
  // this task (--shard K/N: the entries K, K+N, ...).
  std::string SitesPath;
  int ParallelSites = 1;
  int ShardIndex = 0;
  int ShardCount = 1;
  bool ProgressJson = false;  // --progress json: one JSON object a second on stderr
};

enum class TCliAction { Run, Help, Version, Error };

struct TCliParseResult {
  TCliAction Action = TCliAction::Run;
  TCliOptions Options;
  std::string Error;  // names the option and what it allows, when Action is Error
};

// Reads the arguments after the program name (the "--cli" switch itself is skipped).
// proxyPassword is the value of the password variable, or nullptr when it is not set.
// loginPassword is the value of LoginPasswordVariable (for --user), or nullptr when unset.
TCliParseResult ParseCliArguments(const std::vector<std::string>& args, const char* proxyPassword,
                                  const char* loginPassword = nullptr);

const char* CliUsageText();
// Takes the IndexNow key from the environment when --indexnow gave none (environmentKey: the
// variable's value, or nullptr) and checks the options that need a key; empty when fine,
// else what is wrong (without the key).
std::string TakeIndexNowKey(TCliOptions& options, const char* environmentKey);
constexpr int MaxParallelSites = 64;
constexpr int MaxShards = 100000;
// The lastmod a crawl uses: the one chosen, else content when it has a crawl store and the
// Last-Modified header when it has none (as every crawl did before there was a store).
TLastmodSource LastmodSourceFor(const std::optional<TLastmodSource>& chosen, bool hasStore);
constexpr const char* ProxyPasswordVariable = "VARNHOLT_PROXY_PASSWORD";
constexpr const char* LoginPasswordVariable = "VARNHOLT_PASSWORD";
