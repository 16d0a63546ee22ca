#include "output/SitemapSet.h"

#include <utility>

#include "output/Gzip.h"
#include "output/MarkupEscape.h"
#include "output/TemplateText.h"
#include "output/XmlSitemapParts.h"

namespace {

// Whether every line break of the text is already CR LF, so joining its lines keeps it.
bool HasOnlyCrLf(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name as it goes into an address: bytes that are not allowed in a path segment are
// percent-encoded.
std::string EncodePathSegment(std::string_view name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos;
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(Hex[c >> 4]);
      out.push_back(Hex[c & 15]);
    }
  }
  return out;
}

// Files named by the caller get their final bytes: compressed when the name asks for it.
bool Finish(TSitemapSet& set, const std::string& path) {
  if (!IsGzipPath(path)) return true;
  for (TFileBytes& file : set.Files) {
    std::optional<std::string> compressed = GzipBytes(file.Bytes);
    if (!compressed) {
      set.Files.clear();
      set.Error = "Cannot save \"" + path + "\": compression failed";
      return false;
    }
    file.Bytes = std::move(*compressed);
  }
  return true;
}

// Gathers the parts of a set row by row: a new part starts when the next row would break a
// limit of the current one. Part sizes come from partSize(entries bytes).
template <typename TPartSize, typename TMakeFile>
std::vector<TFileBytes> SplitIntoParts(const std::vector<std::string>& rowTexts, const TSitemapLimits& limits,
                                       TPartSize partSize, TMakeFile makeFile) {
  std::vector<std::string> parts(1);
  std::size_t rowsInPart = 0;
  for (const std::string& text : rowTexts) {
    if (rowsInPart > 0 && (rowsInPart >= limits.MaxRows || partSize(parts.back().size() + text.size()) > limits.MaxBytes)) {
      parts.emplace_back();
      rowsInPart = 0;
    }
    parts.back() += text;
    ++rowsInPart;
  }
  std::vector<TFileBytes> files;
  files.reserve(parts.size());
  for (std::string& part : parts) {
    files.push_back(makeFile(part));
    std::string().swap(part);  // the part's text is in its file now
  }
  return files;
}

}  // namespace

std::string SitemapPartPath(const std::string& path, std::size_t number) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t end = path.size();
  if (IsGzipPath(path) && end - nameStart > 3) end -= 3;
  std::size_t dot = path.rfind('.', end - 1);
  if (dot == std::string::npos || dot <= nameStart || end == nameStart) dot = end;  // no extension
  return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

std::string SitemapLocationPrefix(std::string_view startUrl, std::string_view publishedAt) {
  std::string prefix;
  if (!publishedAt.empty()) {
    prefix.assign(publishedAt);
  } else {
    const std::size_t scheme = startUrl.find("://");
    const std::size_t end = scheme == std::string_view::npos ? 0 : startUrl.find_first_of("/?#", scheme + 3);
    prefix.assign(startUrl.substr(0, end));
  }
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  return prefix;
}

std::string BuildSitemapIndex(const std::vector<std::string>& locations) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\r\n";
  for (const std::string& location : locations) {
    out += "<sitemap><loc>";
    AppendEscapedXml(out, location);
    out += "</loc></sitemap>\r\n";
  }
  out += "</sitemapindex>\r\n";
  return out;
}

TSitemapSet BuildXmlSitemapSet(const TResultRows& rows, std::string_view headerTemplate,
                               std::string_view entryTemplate, const std::string& path,
                               std::string_view locationPrefix, const TSitemapLimits& limits) {
  // Each entry is built once, with its line breaks as the whole file would have them, so
  // the size of a part is known before it is put together.
  TXmlEntryWriter writer(entryTemplate);
  std::vector<std::string> entries;
  entries.reserve(rows.size());
  for (const TResultRow& row : rows) {
    std::string entry;
    writer.Append(entry, row);
    if (!HasOnlyCrLf(entry)) entry = RejoinLines(entry);
    entries.push_back(std::move(entry));
  }
  const TTemplatePieces header("@@@links", RejoinLines(headerTemplate));
  const auto partSize = [&header](std::size_t entriesSize) { return header.FilledSize(entriesSize); };
  std::size_t number = 0;
  std::vector<TFileBytes> parts =
      SplitIntoParts(entries, limits, partSize, [&](const std::string& part) {
        return TFileBytes{SitemapPartPath(path, ++number), WrapXmlSitemapEntries(headerTemplate, part)};
      });
  entries = {};

  TSitemapSet set;
  if (parts.size() == 1) {
    parts.front().Path = path;
    set.Files = std::move(parts);
  } else {
    std::vector<std::string> locations;
    for (const TFileBytes& part : parts) locations.push_back(std::string(locationPrefix) + EncodePathSegment(NameOf(part.Path)));
    set.Files = std::move(parts);
    set.Files.push_back({path, BuildSitemapIndex(locations)});
  }
  Finish(set, path);
  return set;
}

TSitemapSet BuildTextSitemapSet(const TResultRows& rows, const std::string& path, const TSitemapLimits& limits) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const TResultRow& row : rows) lines.push_back(row.Url + "\r\n");  // as BuildTextSitemap writes a row
  std::size_t number = 0;
  TSitemapSet set;
  set.Files = SplitIntoParts(
      lines, limits, [](std::size_t size) { return size; },
      [&](std::string& part) { return TFileBytes{SitemapPartPath(path, ++number), std::move(part)}; });
  if (set.Files.size() == 1) set.Files.front().Path = path;
  Finish(set, path);
  return set;
}

TSitemapSet BuildSingleFileSet(const std::string& path, std::string bytes) {
  TSitemapSet set;
  set.Files.push_back({path, std::move(bytes)});
  Finish(set, path);
  return set;
}

TSaveResult SaveSitemapSet(const TSitemapSet& set) {
  if (!set.Ok()) return {false, set.Error};
  return SaveFileSet(set.Files);
}
