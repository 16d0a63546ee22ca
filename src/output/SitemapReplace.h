#pragma once
// Replacing a saved site-map set by a new one in the same place.

#include <string>
#include <vector>

#include "output/SitemapSet.h"

// The part names (file names beside path) that the sitemap index at path lists now.
std::vector<std::string> PartsListedAt(const std::string& path);

// A part tag that no part beside path carries yet.
std::string FreshPartTag(const std::string& path);
