#pragma once
// What an XML site map may say of a listed page beyond its address: its language versions
// (hreflang alternates, written as xhtml:link elements) and its images (image:image).

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Search engines read at most 1,000 images of a page; the same bound holds for a page's
// language versions and for the versions of one set of pages.
constexpr std::size_t MaxImagesPerPage = 1000;
constexpr std::size_t MaxAlternatesPerPage = 1000;

struct THreflangLink {
  std::string Code;  // as the page wrote it ("de-AT", "x-default")
  std::string Url;   // absolute, in normal form
  bool operator==(const THreflangLink&) const = default;
};

struct TPageExtras {
  std::vector<THreflangLink> Alternates;  // as the page declares them, then as they are written
  std::vector<std::string> Images;        // absolute http(s) URLs in normal form, page order, no repeats
  bool operator==(const TPageExtras&) const = default;
};

// The extras of the listed pages by URL, and which of them the site map writes.
struct TSitemapExtras {
  bool ListsAlternates = false;
  bool ListsImages = false;
  std::unordered_map<std::string, TPageExtras> Pages;
  const TPageExtras* Find(std::string_view url) const;
};

// The header template with the namespaces of the extras it writes declared on its urlset
// element (unless it declares them already); the same text when it writes none.
std::string HeaderWithExtrasNamespaces(std::string_view headerTemplate, const TSitemapExtras* extras);

// Appends the xhtml:link and image:image elements of the page (one per line, CR LF) to out.
void AppendExtrasElements(std::string& out, const TSitemapExtras& extras, const TPageExtras& page);
