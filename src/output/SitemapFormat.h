#pragma once
// The one way from a site-map format to the bytes of its file, for both front ends.

#include <cstddef>
#include <string>
#include <string_view>

#include "output/ResultRows.h"
#include "output/SitemapWriters.h"

enum class TSitemapFormat { Xml, HtmlUrl, HtmlTitle, Text };

// The template texts the writers fill in; the defaults unless the user edited them.
struct TSitemapTemplates {
  std::string_view Page = DefaultPageTemplate;      // HTML forms
  std::string_view Header = DefaultHeaderTemplate;  // XML form
  std::string_view Entry = DefaultEntryTemplate;    // XML form, one per row
  const TSitemapExtras* Extras = nullptr;           // XML form: language versions and images, or none
};

// rows in the order they are to appear; dateText is only used by the HTML forms.
std::string BuildSitemap(TSitemapFormat format, const TResultRows& rows, std::size_t pageCount,
                         const TSitemapTemplates& templates, std::string_view dateText);
