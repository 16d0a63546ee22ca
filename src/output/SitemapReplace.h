#pragma once
// Replacing a saved site-map set by a new one in the same place, and clearing what the old
// one leaves: the parts the old index listed that the new set does not hold, the tagged parts
// and temporary files of saves that were killed. Only files of the caller's, named as parts
// of the same path, beside it, are ever removed.

#include <ctime>
#include <string>
#include <vector>

#include "output/SitemapSet.h"

// The part names (file names beside path) that the sitemap index at path lists now.
std::vector<std::string> PartsListedAt(const std::string& path);

// A part tag that no part beside path carries yet.
std::string FreshPartTag(const std::string& path);

// Once the new set is in place: removes the parts the old index listed (listedBefore) that the
// set does not hold, and the tagged parts and part temporaries older than the save (started).
void RemoveStaleParts(const std::string& path, const TSitemapSet& set, const std::vector<std::string>& listedBefore,
                      std::time_t started);
