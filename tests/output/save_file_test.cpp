/*
 * Drives SaveFileBytes against real files in a temporary folder and checks what is on disk
 * afterwards: bytes, mode, owner, inode, links and stray files. SaveFileBytes reports through a
 * TSaveResult, whose Ok and Error the tests read. Together the tests set the line between two ways
 * of saving: an ordinary file is replaced as a whole, while a pipe, or another owner's file
 * reached through a link, is written into. Failed saves must leave the old content in place and
 * name the path and the reason. Some checks depend on who runs them, so they are skipped or
 * adapted for root and for ordinary users.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/SaveFile.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder of its own, so counting the entries in Dir shows whether a save
// left something behind.
class SaveFileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/varnholt_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken the write permission from Dir, and remove_all needs it. The error_code
    // overloads keep a failed cleanup from throwing.
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Dir, ignored);
  }

  // Binary mode and stream iterators keep CR LF and NUL bytes as they are. A file that cannot be
  // opened reads as an empty string.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the next call looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Counts dot files too, which is how a leftover temporary file would show. It does not descend
  // into subfolders.
  std::size_t EntriesIn(const fs::path& dir) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  fs::path Dir;
};

TEST_F(SaveFileBytesTest, CreatesAndReplacesWholeFile) {
  const fs::path target = Dir / "map.xml";
  // The length is given because the literal holds a NUL: counted by strlen, the string would stop
  // after "a\r\nb", at 4 of its 8 bytes.
  const std::string bytes("a\r\nb\0c\r\n", 8);
  TSaveResult saved = SaveFileBytes(target.string(), bytes);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(Read(target), bytes);

  Write(target, std::string(10000, 'x'));  // a longer old file is replaced, not overwritten in part
  saved = SaveFileBytes(target.string(), "short");
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(Read(target), "short");

  saved = SaveFileBytes(target.string(), "");
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(EntriesIn(Dir), 1u);  // no temporary file left behind
}

TEST_F(SaveFileBytesTest, NewFileFollowsUmaskAndReplacedFileKeepsMode) {
  // The umask belongs to the whole process, so it is fixed here for a known result and put back at
  // the end. A new file then gets 0666 without the bits 022, which is 0644.
  const mode_t old = umask(022);
  const fs::path fresh = Dir / "fresh.txt";
  ASSERT_TRUE(SaveFileBytes(fresh.string(), "x").Ok);
  struct stat info{};
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  const fs::path kept = Dir / "kept.txt";
  Write(kept, "old");
  // 0640 differs from the 0644 that a new file would get under this umask, so the check below can
  // tell a kept mode from a fresh one.
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  ASSERT_TRUE(SaveFileBytes(kept.string(), "new").Ok);
  ASSERT_EQ(stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  umask(old);
}

TEST_F(SaveFileBytesTest, LongestFileName) {
  // 251 + 4 = 255 bytes, the usual limit for one file name. A temporary name of the form ".name.16
  // digits.tmp" would add 22 bytes and no longer fit, so the save has to cope with long names.
  const fs::path target = Dir / (std::string(251, 'n') + ".htm");
  const TSaveResult saved = SaveFileBytes(target.string(), "x");
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(Read(target), "x");
}

TEST_F(SaveFileBytesTest, SymbolicLinkReplacesItsTarget) {
  const fs::path real = Dir / "real.htm";
  const fs::path link = Dir / "link.htm";
  Write(real, "old");
  fs::create_symlink(real, link);
  ASSERT_TRUE(SaveFileBytes(link.string(), "new").Ok);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");

  // A link to no file yet creates its target, as open() would.
  fs::create_symlink("sub/later.htm", Dir / "dangling.htm");
  // The link's relative target is resolved from the folder holding the link, so the file is
  // expected in Dir/sub and not under the working directory.
  fs::create_directory(Dir / "sub");
  ASSERT_TRUE(SaveFileBytes((Dir / "dangling.htm").string(), "made").Ok);
  EXPECT_EQ(Read(Dir / "sub" / "later.htm"), "made");
  EXPECT_TRUE(fs::is_symlink(Dir / "dangling.htm"));
}

// Another user's files: a link planted in a sticky, world-writable folder is never followed
// (the kernel's fs.protected_symlinks rule, whatever the machine's setting), and another
// owner's file behind a link is written into, keeping its owner and its inode.
TEST_F(SaveFileBytesTest, LinksOfOtherUsersAreFollowedOnlyAsOpenWould) {
  constexpr uid_t Other = 65534;  // the usual "nobody"
  const fs::path shared = Dir / "shared";
  fs::create_directory(shared);
  // 01777 is sticky and writable by everyone, like /tmp. Both bits are needed for the rule on
  // planted links to apply.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const fs::path victim = Dir / "victim";
  Write(victim, "precious");
  const fs::path planted = shared / "map.xml";
  fs::create_symlink(victim, planted);
  // lchown changes the link itself, where chown would follow it and give away the victim.
  if (lchown(planted.c_str(), Other, Other) != 0)
    GTEST_SKIP() << "cannot give a file to another user here (needs root or CAP_CHOWN)";

  const TSaveResult refused = SaveFileBytes(planted.string(), "evil");
  EXPECT_FALSE(refused.Ok);
  EXPECT_NE(refused.Error.find("Permission denied"), std::string::npos) << refused.Error;
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(planted));
  // Just the link is left: the refused save put no temporary file beside it.
  EXPECT_EQ(EntriesIn(shared), 1u);

  // The caller's own link in the same folder is followed.
  const fs::path own = shared / "own.xml";
  fs::create_symlink(victim, own);
  ASSERT_TRUE(SaveFileBytes(own.string(), "mine").Ok);
  EXPECT_EQ(Read(victim), "mine");

  // A link outside such a folder to another owner's file: written into, not replaced.
  ASSERT_EQ(chown(victim.c_str(), Other, Other), 0);
  // Mode 0666 lets everyone write, so the permission bits give no reason to refuse this save.
  ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
  struct stat before{};
  ASSERT_EQ(stat(victim.c_str(), &before), 0);
  const fs::path link = Dir / "link.xml";
  fs::create_symlink(victim, link);
  ASSERT_TRUE(SaveFileBytes(link.string(), "written into").Ok);
  struct stat after{};
  ASSERT_EQ(stat(victim.c_str(), &after), 0);
  EXPECT_EQ(Read(victim), "written into");
  EXPECT_EQ(after.st_uid, Other);
  // An unchanged inode proves writing in place, since renaming a new file over the old one would
  // give another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// A save killed midway leaves its temporary file; the next save of that name removes the
// caller's such leftovers, and nothing else.
TEST_F(SaveFileBytesTest, TheNextSaveRemovesItsOwnLeftoverTemporaries) {
  // The leftover's name is a dot, the target's name, a dot, 16 lowercase hexadecimal digits and
  // ".tmp". The next two files each break one part of that: a capital F, and another target name.
  Write(Dir / ".map.htm.0123456789abcdef.tmp", "killed");
  Write(Dir / ".map.htm.0123456789abcdeF.tmp", "not our naming");
  Write(Dir / ".other.htm.0123456789abcdef.tmp", "another name's");
  Write(Dir / ".map.htm.fedcba9876543210.tmp", "another user's");
  // chown normally succeeds just for a privileged caller. The result is kept because it decides
  // whether this leftover counts as someone else's, and so whether it must survive.
  const bool otherUser = chown((Dir / ".map.htm.fedcba9876543210.tmp").c_str(), 65534, 65534) == 0;
  ASSERT_TRUE(SaveFileBytes((Dir / "map.htm").string(), "new").Ok);
  EXPECT_FALSE(fs::exists(Dir / ".map.htm.0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::exists(Dir / ".map.htm.0123456789abcdeF.tmp"));
  EXPECT_TRUE(fs::exists(Dir / ".other.htm.0123456789abcdef.tmp"));
  // Without a second user the last leftover is the caller's own and goes too.
  EXPECT_EQ(fs::exists(Dir / ".map.htm.fedcba9876543210.tmp"), otherUser);
  EXPECT_EQ(Read(Dir / "map.htm"), "new");
}

TEST_F(SaveFileBytesTest, NamedPipeIsWrittenIntoNotReplaced) {
  const fs::path pipe = Dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The reader is opened first and without blocking: opening a pipe for writing would otherwise
  // wait for a reader, and this test has a single thread.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const TSaveResult result = SaveFileBytes(pipe.string(), "abc\r\n");
  EXPECT_TRUE(result.Ok) << result.Error;
  // Zero-filled, so the 5 bytes read are followed by a NUL and can be compared as a C string.
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 5);
  close(reader);
  EXPECT_STREQ(got, "abc\r\n");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(EntriesIn(Dir), 1u);
}

TEST_F(SaveFileBytesTest, FailuresNameThePathAndReason) {
  Write(Dir / "plain", "data");
  fs::create_directory(Dir / "folder");
  Write(Dir / "folder" / "inside", "kept");
  struct Case {
    fs::path path;
    const char* reason;
  };
  // The three paths fail for different reasons: a folder that does not exist, a plain file used as
  // a folder, and a folder used as the file.
  const Case cases[] = {
      {Dir / "missing" / "map.htm", "No such file or directory"},
      {Dir / "plain" / "map.htm", "Not a directory"},
      {Dir / "folder", "Is a directory"},
  };
  for (const Case& c : cases) {
    const TSaveResult saved = SaveFileBytes(c.path.string(), "bytes");
    EXPECT_FALSE(saved.Ok) << c.path;
    EXPECT_NE(saved.Error.find(c.path.string()), std::string::npos) << saved.Error;
    EXPECT_NE(saved.Error.find(c.reason), std::string::npos) << saved.Error;
  }
  EXPECT_EQ(Read(Dir / "plain"), "data");
  EXPECT_EQ(Read(Dir / "folder" / "inside"), "kept");
  // Only "plain" and "folder" are left, so no failed save put a temporary file in Dir.
  EXPECT_EQ(EntriesIn(Dir), 2u);
  EXPECT_FALSE(SaveFileBytes("", "x").Ok);
}

TEST_F(SaveFileBytesTest, ReadOnlyFolderKeepsOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permission checks do not apply to root";
  const fs::path target = Dir / "map.htm";
  Write(target, "good old map");
  // Without write permission no file can be created in the folder, yet the old file itself stays
  // writable. The save must fail and not fall back to overwriting it.
  fs::permissions(Dir, fs::perms::owner_read | fs::perms::owner_exec);
  const TSaveResult saved = SaveFileBytes(target.string(), "new map");
  // Permissions come back before the checks, which read the file and list the folder.
  fs::permissions(Dir, fs::perms::owner_all);
  EXPECT_FALSE(saved.Ok);
  EXPECT_NE(saved.Error.find(target.string()), std::string::npos) << saved.Error;
  EXPECT_NE(saved.Error.find("Permission denied"), std::string::npos) << saved.Error;
  EXPECT_EQ(Read(target), "good old map");
  EXPECT_EQ(EntriesIn(Dir), 1u);
}

// The folder is what stands before the last slash. A path without a slash, or an empty one, gives
// ".", and a file in the root keeps its slash.
TEST(FolderOf, TheFolderPartOfAPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"map.xml", "."}, {"/map.xml", "/"}, {"/a/b/map.xml", "/a/b"}, {"a/map.xml", "a"}, {"a/", "a"}, {"", "."}};
  for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOf(path), folder) << path;
}

}  // namespace
