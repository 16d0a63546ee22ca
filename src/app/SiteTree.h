#pragma once
// The listed pages by path: each site (scheme, host and port) a top folder, each path
// segment before the last a folder, the last one a page. A folder knows its pages below it
// (counted at every level), its own page when its URL is listed ("/docs/"), its sub-folders
// sorted by name and its other pages in the order they were listed. Built row by row
// (AddRow), so a million rows can be taken in slices; Finish sorts the folders. Also counts
// the pages by path depth ("/" is 0, "/a.html" and "/a/" are 1), as the rows carry no
// link depth.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "output/ResultRows.h"

class TSiteTree {
 public:
  static constexpr std::uint32_t NoRow = UINT32_MAX;
  static constexpr std::uint32_t Root = 0;  // holds the sites; shown as no row

  struct TFolder {
    std::string Name;  // "docs/", or the site ("https://example.com") for a top folder
    std::uint32_t Parent = Root;
    std::uint32_t RowInParent = 0;
    std::uint32_t Pages = 0;         // listed pages at or below it
    std::uint32_t OwnRow = NoRow;    // the row of its own URL, when that is listed
    std::vector<std::uint32_t> Folders;  // sub-folders, by name after Finish
    std::vector<std::uint32_t> PageRows; // rows of its other pages
  };

  TSiteTree();
  // Adds row `row` of rows (its URL) to the tree.
  void AddRow(const TResultRows& rows, std::size_t row);
  // Sorts every folder's sub-folders by name; call once after the last row.
  void Finish();

  const TFolder& Folder(std::uint32_t id) const { return Folders[id]; }
  std::size_t FolderCount() const { return Folders.size(); }
  std::size_t RowsAdded() const { return Added; }
  // Pages by path depth: element d counts the pages of depth d.
  const std::vector<std::uint32_t>& PagesByDepth() const { return ByDepth; }
  // The name a page shows under its folder: its last segment with the query ("b.html?x=1").
  static std::string_view PageName(std::string_view url);

 private:
  std::uint32_t FolderNamed(std::uint32_t parent, std::string_view name);

  std::vector<TFolder> Folders;
  std::unordered_map<std::string, std::uint32_t> FolderIds;  // parent id and name -> folder
  std::vector<std::uint32_t> ByDepth;
  std::size_t Added = 0;
};
