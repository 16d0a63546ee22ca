/*
 * Sorts result rows into a tree of folders held in one vector, where a folder's id is its index.
 * AddRow splits a URL, finds or creates the folders along its path through FolderNamed, and
 * updates the page counts. Finish then orders the sub-folders and records their positions, which
 * the tree's readers need.
 */
#include "app/SiteTree.h"

#include <algorithm>

namespace {

struct TUrlParts {
  std::string_view Site;   // "https://example.com:8080"
  std::string_view Path;   // "/docs/a.html", without the query
  std::string_view Query;  // "?x=1" or empty
};

TUrlParts SplitUrl(std::string_view url) {
  TUrlParts parts;
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::size_t pathStart = url.find_first_of("/?#", hostStart);
  if (pathStart == std::string_view::npos) pathStart = url.size();
  parts.Site = url.substr(0, pathStart);
  std::string_view rest = url.substr(pathStart);
  const std::size_t query = rest.find_first_of("?#");
  if (query != std::string_view::npos) {
    parts.Query = rest.substr(query);
    rest = rest.substr(0, query);
  }
  // AddRow drops the first character of the path, so there has to be one; a URL without a path
  // counts as the site's "/".
  parts.Path = rest.empty() ? std::string_view("/") : rest;
  return parts;
}

}  // namespace

// The root must exist at index 0 before the first row, as sites are added to it as their parent.
TSiteTree::TSiteTree() { Folders.emplace_back(); }

std::string_view TSiteTree::PageName(std::string_view url) {
  const TUrlParts parts = SplitUrl(url);
  const std::size_t slash = parts.Path.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // The last segment and the query are one piece of the URL.
  const std::size_t offset = static_cast<std::size_t>(parts.Path.data() - url.data()) + start;
  return url.substr(offset);
}

std::uint32_t TSiteTree::FolderNamed(std::uint32_t parent, std::string_view name) {
  // The parent id takes a fixed number of bytes, so equal names under different parents give
  // different keys.
  std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
  key += name;
  const auto [place, added] = FolderIds.try_emplace(std::move(key), static_cast<std::uint32_t>(Folders.size()));
  if (!added) return place->second;
  TFolder folder;
  folder.Name = std::string(name);
  folder.Parent = parent;
  // The new folder is appended before its parent is looked up, because growing the vector may move
  // the parent.
  Folders.push_back(std::move(folder));
  Folders[parent].Folders.push_back(place->second);
  return place->second;
}

void TSiteTree::AddRow(const TResultRows& rows, std::size_t row) {
  ++Added;
  const TUrlParts parts = SplitUrl(rows.Url(row));
  std::uint32_t folder = FolderNamed(Root, parts.Site);
  std::size_t depth = 0;
  std::string_view path = parts.Path.substr(1);
  // For "/docs/a.html" this enters "docs/" at depth 1 and leaves "a.html", which makes the depth
  // 2; "/docs/" leaves nothing and stays at 1.
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
    folder = FolderNamed(folder, path.substr(0, slash + 1));
    path.remove_prefix(slash + 1);
    ++depth;
  }
  const bool ownPage = path.empty() && parts.Query.empty();
  if (!path.empty()) ++depth;
  if (ownPage && Folders[folder].OwnRow == NoRow) Folders[folder].OwnRow = static_cast<std::uint32_t>(row);
  else Folders[folder].PageRows.push_back(static_cast<std::uint32_t>(row));
  // The root is its own parent, so the climb stops there and the root is counted separately.
  for (std::uint32_t at = folder; at != Root; at = Folders[at].Parent) ++Folders[at].Pages;
  ++Folders[Root].Pages;
  if (ByDepth.size() <= depth) ByDepth.resize(depth + 1, 0);
  ++ByDepth[depth];
}

void TSiteTree::Finish() {
  // The lookup is released here; a row added later would create its folders a second time.
  FolderIds = {};
  for (TFolder& folder : Folders) {
    std::sort(folder.Folders.begin(), folder.Folders.end(),
              [this](std::uint32_t a, std::uint32_t b) { return Folders[a].Name < Folders[b].Name; });
    for (std::size_t k = 0; k < folder.Folders.size(); ++k)
      Folders[folder.Folders[k]].RowInParent = static_cast<std::uint32_t>(k);
  }
}
