/*
 * Finds the parts an existing sitemap index lists, picks a tag for the new set's parts, and clears
 * old parts once the new set is saved. PartsListedAt has to run before the index at path is
 * replaced, because its result is the listedBefore that RemoveStaleParts needs. Names from the
 * index or the folder count only if IsSitemapPartName matches them against path, and removal goes
 * through RemoveOwnFile.
 */
#include "output/SitemapReplace.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "output/Gzip.h"
#include "output/SaveFile.h"

namespace {

constexpr std::size_t MaxIndexBytes = 64u << 20;  // 50,000 entries are a few megabytes

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A <loc> value's last path segment as a file name: XML entities and percent escapes undone.
std::string FileNameOfLocation(std::string_view location) {
  // Only the last segment is kept, so removal stays in path's folder. A "%2F" decoded below can
  // bring a slash back, but such a name fails the part-name check in PartsListedAt.
  const std::size_t slash = location.rfind('/');
  if (slash != std::string_view::npos) location.remove_prefix(slash + 1);
  static constexpr std::pair<std::string_view, char> Entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string unescaped;
  // One pass, so text that an entity yields is not decoded again: "&amp;lt;" becomes "&lt;", not
  // "<".
  for (std::size_t i = 0; i < location.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, c] : Entities) {
      if (location.substr(i).starts_with(entity)) {
        unescaped.push_back(c);
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) unescaped.push_back(location[i]);
  }
  std::string name;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    // Percent escapes are undone after the entities, the reverse of the order in which they were
    // applied. "%41" gives 4 * 16 + 1 = 65, "A"; a cut-off or malformed escape is copied as it
    // stands.
    if (unescaped[i] == '%' && i + 2 < unescaped.size() && HexValue(unescaped[i + 1]) >= 0 &&
        HexValue(unescaped[i + 2]) >= 0) {
      name.push_back(static_cast<char>(HexValue(unescaped[i + 1]) * 16 + HexValue(unescaped[i + 2])));
      i += 2;
    } else {
      name.push_back(unescaped[i]);
    }
  }
  return name;
}

// Takes the whole listing before the caller removes anything, so deletions can't disturb the
// directory walk. A folder that can't be opened gives no names.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

// The file name a temporary file of a save stands for: ".<name>.<16 hex>.tmp" gives <name>.
std::optional<std::string> TemporaryFor(const std::string& entry) {
  constexpr std::size_t Tail = 1 + 16 + 4;  // ".<16 hex>.tmp"
  // The size check keeps the subtraction below from wrapping. ".map-1.xml." with 16 hex digits and
  // ".tmp" is 31 bytes, and 31 - 1 - 21 leaves the 9 of "map-1.xml".
  if (entry.size() <= 1 + Tail || entry[0] != '.') return std::nullopt;
  const std::string name = entry.substr(1, entry.size() - 1 - Tail);
  if (!IsTemporaryOf(entry, name)) return std::nullopt;
  return name;
}

// Looks at a link itself, not its target. A file from the same second as started, or one that
// can't be examined, is not older and so stays.
bool OlderThan(const std::string& path, std::time_t started) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0 && info.st_mtime < started;
}

}  // namespace

std::vector<std::string> PartsListedAt(const std::string& path) {
  std::vector<std::string> parts;
  struct stat info{};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > MaxIndexBytes)
    return parts;
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (IsGzipPath(path)) {
    std::optional<std::string> plain = GunzipBytes(text, MaxIndexBytes);
    if (!plain) return parts;
    text = std::move(*plain);
  }
  // A plain urlset also has <loc> elements, but they are pages; without this test a page named
  // like a part would be listed for removal.
  if (text.find("<sitemapindex") == std::string::npos) return parts;
  for (std::size_t at = text.find("<loc>"); at != std::string::npos; at = text.find("<loc>", at)) {
    at += 5;
    const std::size_t end = text.find("</loc>", at);
    if (end == std::string::npos) break;
    std::string name = FileNameOfLocation(std::string_view(text).substr(at, end - at));
    bool tagged = false;
    // Entries whose names don't fit path's own parts are dropped, whatever the index says.
    if (IsSitemapPartName(path, name, tagged)) parts.push_back(std::move(name));
    at = end;
  }
  return parts;
}

// Probing part 1 is enough, since the numbers of a set start there. The tag is zero-padded to
// PartTagSize digits, so 0x1f becomes "0000001f", the fixed width IsSitemapPartName expects.
std::string FreshPartTag(const std::string& path) {
  std::random_device seed;
  std::mt19937 random(seed());
  std::string tag;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char text[PartTagSize + 1];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
    tag = text;
    struct stat info{};
    if (lstat(SitemapPartPath(path, 1, tag).c_str(), &info) != 0) break;
  }
  return tag;
}

void RemoveStaleParts(const std::string& path, const TSitemapSet& set, const std::vector<std::string>& listedBefore,
                      std::time_t started) {
  std::vector<std::string> kept;
  for (const TFileBytes& file : set.Files) kept.push_back(NameOf(file.Path));
  const auto isKept = [&kept](const std::string& name) { return std::find(kept.begin(), kept.end(), name) != kept.end(); };
  const std::string folder = FolderOf(path) + "/";
  for (const std::string& name : listedBefore) {
    if (!isKept(name)) RemoveOwnFile(folder + name);
  }
  // Left by a save that was killed: its tagged parts, which no index lists, and temporaries.
  for (const std::string& entry : EntriesOf(FolderOf(path))) {
    bool tagged = false;
    const std::optional<std::string> temporaryFor = TemporaryFor(entry);
    // An untagged part that no index listed is left alone; a temporary counts with or without a
    // tag in its part name.
    const bool stale = temporaryFor ? IsSitemapPartName(path, *temporaryFor, tagged)
                                    : IsSitemapPartName(path, entry, tagged) && tagged && !isKept(entry);
    // The age test spares files that another save has written since this one started.
    if (stale && OlderThan(folder + entry, started)) RemoveOwnFile(folder + entry);
  }
}
