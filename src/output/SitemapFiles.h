#pragma once
// The files a site map is saved as, for both front ends: the XML site map and the text list
// as a set within the protocol's limits (parts and, for XML, an index), the HTML site maps
// as one page; each compressed when the name ends in ".gz".

#include <string>
#include <string_view>

#include "output/SitemapFormat.h"
#include "output/SitemapSet.h"

// locationPrefix: where the parts are published (SitemapLocationPrefix); partTag: what the
// parts of an XML set are tagged with (see SitemapSet.h).
TSitemapSet BuildSitemapFiles(TSitemapFormat format, const TResultRows& rows, std::size_t pageCount,
                              const TSitemapTemplates& templates, std::string_view dateText, const std::string& path,
                              std::string_view locationPrefix, const TSitemapLimits& limits = {},
                              std::string_view partTag = {});
