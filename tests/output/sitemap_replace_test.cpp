// Replacing a split site map: the index is the one commit point, so a kill at any moment
// leaves what a reader sees (the index and the files it lists) wholly old or wholly new; the
// next save clears what the old set and a killed save left; every target is checked before
// the first rename.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/SaveFile.h"
#include "output/SitemapOutput.h"
#include "output/SitemapReplace.h"

namespace fs = std::filesystem;

namespace {

TResultRows Rows(const std::string& generation, int count) {
  TResultRows rows;
  for (int i = 1; i <= count; ++i) rows.push_back({"t", "http://h/" + generation + "-" + std::to_string(i)});
  return rows;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int RenameLimit = 0;
void EndAfterRenames(std::size_t renamed) {
  if (static_cast<int>(renamed) == RenameLimit) _exit(9);  // as a kill: no cleaning up
}

class SitemapReplace : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varnholt-replace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
    Request.Limits = {2, 52428800};
    Request.LocationPrefix = "http://h/maps/";
  }
  void TearDown() override { fs::remove_all(Dir); }

  TSitemapWritten Save(const fs::path& path, const TResultRows& rows) {
    return SaveSitemapFiles(rows, Request, path.string());
  }

  // What a reader of the index sees: the generation of every row of the files it lists, or
  // "mixed" / "broken".
  std::string SeenAt(const fs::path& index) {
    const std::vector<std::string> parts = PartsListedAt(index.string());
    std::string generation;
    std::size_t rows = 0;
    for (const std::string& part : parts) {
      if (!fs::exists(index.parent_path() / part)) return "broken";
      const std::string text = Read(index.parent_path() / part);
      for (std::size_t at = text.find("http://h/"); at != std::string::npos; at = text.find("http://h/", at + 1)) {
        const std::string seen = text.substr(at + 9, 3);
        if (!generation.empty() && seen != generation) return "mixed";
        generation = seen;
        ++rows;
      }
    }
    return generation + " " + std::to_string(parts.size()) + " parts, " + std::to_string(rows) + " rows";
  }

  fs::path Dir;
  TSitemapRequest Request;
};

TEST_F(SitemapReplace, AKillAfterAnyRenameLeavesTheOldSetOrTheNew) {
  const std::string Old = "old 3 parts, 5 rows", New = "new 2 parts, 3 rows";
  for (int limit = 1; limit <= 3; ++limit) {  // two parts, then the index
    SCOPED_TRACE(limit);
    const fs::path folder = Dir / std::to_string(limit);
    fs::create_directory(folder);
    ASSERT_TRUE(Save(folder / "map.xml", Rows("old", 5)).Result.Ok);
    ASSERT_EQ(SeenAt(folder / "map.xml"), Old);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RenameLimit = limit;
      SetAfterRenameHook(EndAfterRenames);
      Save(folder / "map.xml", Rows("new", 3));
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9);
    EXPECT_EQ(SeenAt(folder / "map.xml"), limit < 3 ? Old : New);

    // The next save, once the killed one is in the past, leaves nothing but its own set.
    const timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const std::string& name : Names(folder)) ASSERT_EQ(utimes((folder / name).c_str(), hourAgo), 0);
    const TSitemapWritten next = Save(folder / "map.xml", Rows("new", 3));
    ASSERT_TRUE(next.Result.Ok) << next.Result.Error;
    EXPECT_EQ(SeenAt(folder / "map.xml"), New);
    std::vector<std::string> expected;
    for (const std::string& path : next.Paths) expected.push_back(fs::path(path).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);
  }
}

// The new set's parts are new files: the old index and its parts stand until the new index
// replaces it; the parts it listed are then removed. A part-like file that no index listed
// and the user's other files stay.
TEST_F(SitemapReplace, TheOldPartsGoOnceTheNewIndexIsInPlace) {
  const fs::path index = Dir / "map.xml.gz";
  ASSERT_TRUE(Save(index, Rows("old", 5)).Result.Ok);
  const std::vector<std::string> oldSet = Names(Dir);
  ASSERT_EQ(oldSet.size(), 4u);
  std::ofstream(Dir / "map-9.xml.gz") << "not listed by the index";
  std::ofstream(Dir / "notes.txt") << "the user's";

  const TSitemapWritten smaller = Save(index, Rows("new", 1));
  ASSERT_TRUE(smaller.Result.Ok) << smaller.Result.Error;
  EXPECT_EQ(smaller.Paths, std::vector<std::string>{index.string()});  // one file: no index needed
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"map-9.xml.gz", "map.xml.gz", "notes.txt"}));
}

// Every target is checked before the first rename: a part that belongs to another user in a
// shared (sticky) folder stops the save before anything is replaced.
TEST_F(SitemapReplace, AnotherOwnersPartStopsTheSaveBeforeAnyRename) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the files of a second user (uid 65534)";
  constexpr uid_t Other = 65534;
  const fs::path shared = Dir / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  std::ofstream(shared / "urls-1.txt") << "old 1";
  std::ofstream(shared / "urls-2.txt") << "old 2";  // root's: not the saver's
  ASSERT_EQ(chown((shared / "urls-1.txt").c_str(), Other, Other), 0);

  Request.Format = TSitemapFormat::Text;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the save runs as the second user
    if (setgid(Other) != 0 || setuid(Other) != 0) _exit(2);
    const TSitemapWritten written = Save(shared / "urls.txt", Rows("new", 3));
    _exit(written.Result.Ok ? 0 : written.Result.Error.find("urls-2.txt") != std::string::npos ? 1 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Read(shared / "urls-1.txt"), "old 1");
  EXPECT_EQ(Read(shared / "urls-2.txt"), "old 2");
  EXPECT_EQ(Names(shared), (std::vector<std::string>{"urls-1.txt", "urls-2.txt"}));
}

}  // namespace
