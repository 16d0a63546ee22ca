// Replacing a split site map: the index is the one commit point, so a kill at any moment
// leaves what a reader sees (the index and the files it lists) wholly old or wholly new;
// every target is checked before the first rename.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
  }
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
