#pragma once
// The settings a run keeps: those that decide its set of pages, by the command line's
// option names ("--depth" → "3"), so both front ends resume a run as it was started and
// the command line can name the options that differ.

#include <cstddef>

#include "crawl/CrawlEngine.h"
#include "store/CrawlStore.h"

// The setting that is no option of its own: whether links that log out are skipped, which
// a login (--user, --cookies) switches on. The password and the cookies are never kept.
constexpr const char* LogoutLinksSetting = "skip-logout-links";

TRunSettings RunSettingsOf(const TCrawlSettings& crawl, std::size_t maxPages);
// Takes a stored run's settings into crawl and maxPages; a value that cannot be read leaves
// its setting as it was.
void ApplyRunSettings(const TRunSettings& stored, TCrawlSettings& crawl, std::size_t& maxPages);
