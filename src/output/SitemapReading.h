#pragma once
// Reads a site map that a site publishes: an XML urlset or sitemapindex (Sitemap protocol
// 0.9 or 0.84), a plain list of URLs one per line, either of them gzip-compressed. The XML
// is read by a small reader of its own that knows only what a site map needs: elements,
// attributes skipped, comments, processing instructions, CDATA and the five predefined
// and the numeric character references. A document type declaration (DTD) or entity
// declaration refuses the file: no site map needs one, nothing it names is ever fetched,
// and no entity is expanded, so what is read never grows beyond the file's own size.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// At most this many bytes of one site map file, before and after inflating: the protocol's
// own limit of a site map file (50 MiB uncompressed).
constexpr std::size_t MaxSitemapFileBytes = 50u * 1024u * 1024u;
// At most this many URLs in one file, as the protocol allows; more are left out and told.
constexpr std::size_t MaxSitemapFileUrls = 50000;
// A loc longer than this is left out, as the crawl admits no longer URL.
constexpr std::size_t MaxSitemapUrlBytes = 4096;

enum class TSitemapFileKind {
  UrlSet,   // an XML urlset: Locations are pages
  Index,    // an XML sitemapindex: Locations are further site maps
  Text,     // a text site map: Locations are pages
  Refused,  // not a site map that can be read: Problems say why
};

struct TSitemapFile {
  TSitemapFileKind Kind = TSitemapFileKind::Refused;
  // The loc texts in file order, references decoded and blanks around them removed; not
  // checked as URLs yet.
  std::vector<std::string> Locations;
  // What was refused or left out, for a person ("not well-formed XML at byte 120: ...").
  std::vector<std::string> Problems;
};

// The file's bytes as it was read or fetched; gzip is recognised by its first bytes and
// inflated up to MaxSitemapFileBytes (a file that inflates beyond it is refused).
TSitemapFile ReadSitemapFile(std::string_view bytes);
