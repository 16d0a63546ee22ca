// The pieces the audit report is written with: CSV fields and the streamed atomic save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/CsvField.h"
#include "output/Gzip.h"
#include "output/StreamedSave.h"

namespace fs = std::filesystem;

namespace {

TEST(CsvField, QuotesWhatWouldBreakAField) {
  // Quotes inside a field are doubled and the field is wrapped, so a lone quote becomes four. NUL
  // bytes are dropped; those two strings are built with a length, since a plain literal would end
  // at the NUL.
  const struct {
    std::string Field, Written;
  } cases[] = {
      {"", ""},
      {"plain title", "plain title"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rlf", "\"cr\rlf\""},
      {"caf\xc3\xa9 \xe2\x86\x92 ok", "caf\xc3\xa9 \xe2\x86\x92 ok"},  // UTF-8 as it is
      {" spaced ", " spaced "},
      {std::string("nul\0byte", 8), "nulbyte"},
      {std::string("a,\0\"", 4), "\"a,\"\"\""},
  };
  for (const auto& c : cases) {
    // Starting with text already in place shows that the field is appended and the row so far is
    // kept.
    std::string out = "x,";
    AppendCsvField(out, c.Field);
    EXPECT_EQ(out, "x," + c.Written) << c.Field;
  }
}

class StreamedSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/varnholt_stream_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // A folder without write permission could not be emptied, so the owner's rights are restored
    // first. The error_code forms keep a failed cleanup from throwing.
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Dir, ignored);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Counts each entry, so a temporary file left beside the target shows up as a second one.
  std::size_t EntriesIn(const fs::path& dir) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  // Many pieces, more than one block of the save.
  static std::string Pieces(TStreamedSave& save, bool taken = true) {
    // Collects what was sent, about 349 KB in all, to compare with the file afterwards.
    std::string all;
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "row " + std::to_string(i) + ",\"text\"\r\n";
      const bool written = save.Write(line);
      // With taken false the result of a single write is left open, because a buffered piece can
      // succeed before the device has refused anything.
      if (taken) {
        EXPECT_TRUE(written);
      }
      all += line;
    }
    return all;
  }
  fs::path Dir;
};

TEST_F(StreamedSaveTest, ThePiecesArriveWholeAndOnlyOnCommit) {
  const fs::path path = Dir / "report.csv";
  // The unnamed stream closes at the end of this statement, so the old content is on disk before
  // the save begins.
  std::ofstream(path) << "old";
  std::string written;
  {
    TStreamedSave save(path.string());
    written = Pieces(save);
    EXPECT_EQ(Read(path), "old");  // not yet
    const TSaveResult saved = save.Commit();
    ASSERT_TRUE(saved.Ok) << saved.Error;
  }
  EXPECT_EQ(Read(path), written);
  EXPECT_EQ(EntriesIn(Dir), 1u);  // no temporary file left
}

TEST_F(StreamedSaveTest, GzNamesAreOneGzipMemberThatZlibReads) {
  const fs::path path = Dir / "report.csv.gz";
  std::string written;
  {
    TStreamedSave save(path.string());
    written = Pieces(save);
    ASSERT_TRUE(save.Commit().Ok);
  }
  const std::string bytes = Read(path);
  // The rows differ only in their number, so compression must bring them below a quarter. Plain
  // bytes written under a .gz name would fail here.
  EXPECT_LT(bytes.size(), written.size() / 4);
  EXPECT_EQ(GunzipBytes(bytes, written.size()), written);
  gzFile file = gzopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Ten bytes more than expected leave room for surplus data, which would then show in the count
  // gzread returns.
  std::string read(written.size() + 10, '\0');
  EXPECT_EQ(gzread(file, read.data(), static_cast<unsigned>(read.size())), static_cast<int>(written.size()));
  gzclose(file);
}

TEST_F(StreamedSaveTest, AnUncommittedSaveLeavesTheOldFileAndNoTemporary) {
  const fs::path path = Dir / "report.csv";
  std::ofstream(path) << "old";
  {
    TStreamedSave save(path.string());
    // No Commit follows: the save is destroyed at the end of the block, and that alone must remove
    // its temporary file.
    Pieces(save);
  }
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(EntriesIn(Dir), 1u);
}

TEST_F(StreamedSaveTest, AFailureIsToldWithThePathAndReason) {
  {
    TStreamedSave save((Dir / "no-such-folder" / "r.csv").string());
    // The failed open shows at the first write. Commit may still be called after it and returns
    // the path and the system's reason.
    EXPECT_FALSE(save.Write("a"));
    const TSaveResult saved = save.Commit();
    EXPECT_FALSE(saved.Ok);
    EXPECT_NE(saved.Error.find("no-such-folder/r.csv"), std::string::npos) << saved.Error;
    EXPECT_NE(saved.Error.find("No such file"), std::string::npos) << saved.Error;
  }
  // A full disk: /dev/full takes the open and refuses every write.
  if (access("/dev/full", W_OK) == 0) {
    TStreamedSave save("/dev/full");
    // Single writes are not checked here; the failure has to be reported by Commit at the latest.
    Pieces(save, false);
    const TSaveResult saved = save.Commit();
    EXPECT_FALSE(saved.Ok);
    EXPECT_NE(saved.Error.find("No space"), std::string::npos) << saved.Error;
  }
}

}  // namespace
