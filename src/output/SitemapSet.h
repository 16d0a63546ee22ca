#pragma once
// A site map as the set of files that search engines accept: within the protocol's limits a
// single file; beyond them numbered parts beside it and, for XML, an index at the chosen name
// that lists the parts. A name ending in ".gz" makes every file of the set gzip-compressed;
// the limits count the bytes before compression.
// The parts of an XML set carry a tag new to each save ("map-3f9a0c21-1.xml", ...), so a new
// set never touches the files the old index lists: renaming the index into place is the one
// moment the set changes. A text list has no index; its parts are "urls-1.txt", ...

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/PageExtras.h"
#include "output/ResultRows.h"
#include "output/SaveFile.h"

struct TSitemapLimits {
  std::size_t MaxRows = 50000;       // URLs in one file
  std::size_t MaxBytes = 52428800;   // bytes of one file, uncompressed
  // No limit: the set is always one file (a stream, which cannot be split).
  static TSitemapLimits OneFile() { return {SIZE_MAX, SIZE_MAX}; }
};

struct TSitemapSet {
  // In saving order: the parts first, the file at the chosen name (the index) last.
  std::vector<TFileBytes> Files;
  std::string Error;  // why the set could not be built (compression failed); Files is empty then
  bool Ok() const { return Error.empty(); }
};

// The XML site map of the rows from the two templates. When it
// would break a limit, the rows go to parts, each a complete site map within both limits,
// and the file at path becomes a sitemap index whose entries are locationPrefix followed by
// each part's file name (see SitemapLocationPrefix). A single entry larger than the byte
// limit gets a part of its own. extras: the language versions and images the entries list
// (counted in the limits with their entries), or none.
TSitemapSet BuildXmlSitemapSet(const TResultRows& rows, std::string_view headerTemplate,
                               std::string_view entryTemplate, const std::string& path,
                               std::string_view locationPrefix, const TSitemapLimits& limits = {},
                               std::string_view partTag = {}, const TSitemapExtras* extras = nullptr);

// The text list, one URL (in its file form) and CR LF per row, split into parts the same way; a text list
// has no index, so a split set is only the parts.
TSitemapSet BuildTextSitemapSet(const TResultRows& rows, const std::string& path, const TSitemapLimits& limits = {});

// One file as it stands (the HTML site maps, which are never split); compressed for ".gz".
TSitemapSet BuildSingleFileSet(const std::string& path, std::string bytes);

// Saves every file of the set, or none (SaveFileSet).
TSaveResult SaveSitemapSet(const TSitemapSet& set);

// The name of part number (1, 2, ...) beside path: "dir/map.xml.gz" gives "dir/map-2.xml.gz",
// or with the tag "3f9a0c21" "dir/map-3f9a0c21-2.xml.gz".
std::string SitemapPartPath(const std::string& path, std::size_t number, std::string_view tag = {});

// Whether a file name in path's folder is named as a part of path's set, with a tag or
// without; tagged tells which.
bool IsSitemapPartName(const std::string& path, std::string_view name, bool& tagged);

constexpr std::size_t PartTagSize = 8;  // hexadecimal digits

// Where the parts are published, ending with "/": publishedAt when given, else the origin
// (scheme://host[:port], without any user name or password) of the starting URL.
std::string SitemapLocationPrefix(std::string_view startUrl, std::string_view publishedAt);

// The address at which the file at path is published: prefix (SitemapLocationPrefix) and the
// file's name, with the bytes a path segment may not hold percent-encoded.
std::string PublishedSitemapUrl(std::string_view prefix, const std::string& path);

// The sitemap index listing the given absolute addresses.
std::string BuildSitemapIndex(const std::vector<std::string>& locations);
