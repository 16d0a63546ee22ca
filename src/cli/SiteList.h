#pragma once
// --sites FILE: the starting URLs of a list of sites, one a line, and where each one's site
// map goes (-o with {host}, {port}, {scheme}). --shard K/N takes the entries K, K+N, ...
// (the URL lines, counted from 0), so that the tasks of a job each take their share and
// together every entry exactly once.

#include <istream>
#include <string>
#include <vector>

struct TSiteEntry {
  int Line = 0;            // 1-based line number in the file
  std::string Url;         // as CheckStartingUrl cleaned it
  std::string OutputPath;  // the -o pattern with the site's values
};

struct TSiteListProblem {
  int Line = 0;
  std::string Message;  // "line 7: ..." without the line's number
};

struct TSiteList {
  std::vector<TSiteEntry> Sites;          // this shard's, in file order
  std::vector<TSiteListProblem> Problems;  // this shard's refused lines
  std::size_t Duplicates = 0;              // this shard's lines that name a site again
};

constexpr std::size_t MaxSiteLineBytes = 4096;

// Reads the list; only the entries of shard index of count are kept or reported.
TSiteList ReadSiteList(std::istream& in, const std::string& outputPattern, int shardIndex, int shardCount);

// The pattern with {host}, {port} and {scheme} of url replaced; empty when a value could
// lead the path out of its folder (an empty host, "." or "..", a "/").
std::string SiteOutputPath(const std::string& pattern, const std::string& url);
