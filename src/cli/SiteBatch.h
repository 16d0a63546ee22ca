#pragma once
// Crawls the sites of a --sites list: each site in a child process of its own (the program
// again, with the same options, the site's URL and its output path), at most --parallel-sites
// at once, so that one site's failure or crash leaves the others' maps written. The
// children's messages are passed on with their host in front; SIGINT and SIGTERM are passed
// on to the children under way and start no further site. Ends with a summary line per
// site on standard output.

#include <string>
#include <vector>

#include "cli/CliOptions.h"

// args: the program's arguments after its name, as given; the child of each site gets them
// without the list's own options. The exit status: 0 when every site's map was written,
// else the largest of the sites' statuses (3 for a refused line).
int RunSiteBatch(const TCliOptions& options, const std::vector<std::string>& args);

// args without --sites, --parallel-sites, --shard, --progress and -o (with their values),
// for the crawl of one site.
std::vector<std::string> ArgumentsForOneSite(const std::vector<std::string>& args);
