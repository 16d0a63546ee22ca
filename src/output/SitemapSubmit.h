#pragma once
// What a webmaster does with a saved site map: which file to give search engines, and the
// line that tells them through robots.txt where it is.

#include <string>
#include <string_view>
#include <vector>

#include "output/SitemapFormat.h"

// paths: the files saved, in saving order (the parts first, an XML index last); prefix:
// where they are published (SitemapLocationPrefix). An XML set names its index to submit;
// a text list split into parts has no index, so each part gets its line. Empty for the HTML
// site maps, which are pages for people, not site maps for search engines.
// "Submit map.xml (the index of its 3 parts) to search engines.\nAdd this line to robots.txt:\n
// Sitemap: https://example.com/map.xml"
std::string SitemapSubmitText(TSitemapFormat format, const std::vector<std::string>& paths, std::string_view prefix);
