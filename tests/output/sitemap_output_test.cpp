// The one way out for a site map: every form, a single file or a split set, saved as files
// or written as one stream, gives the same bytes; a URL that a crawl would never make (a
// space, a non-ASCII byte, a line break) is percent-encoded in every form, and one it does
// make is written as it stands.

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/SitemapOutput.h"

namespace fs = std::filesystem;

namespace {

// Three kinds of URL: two with characters to be encoded, one encoded already, and one plain.
// Encoding the second again would turn its "%C3" into "%25C3".
const TResultRows OddRows{
    {"Caf\xC3\xA9", "http://h/caf\xC3\xA9 menu.html", 1773479520},
    {"Crawled", "http://h/%C3%BC.html?a=1&b=2"},
    {"Two lines", "http://h/a\r\nb"},
    {"Last", "http://h/last"},
};
// What the first and third rows must become: é is the two bytes C3 A9, a space is %20, and CR LF
// is %0D%0A.
constexpr std::string_view OddEncoded[] = {"http://h/caf%C3%A9%20menu.html", "http://h/a%0D%0Ab"};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own folder and a way to get the stream form of a request as a string, for
// comparison with saved files.
class SitemapOutput : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varnholt-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // The bytes the stream path writes into a file opened as standard output would be.
  std::string Streamed(const TResultRows& rows, const TSitemapRequest& request) {
    const fs::path out = Dir / "stream";
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return a string.
    EXPECT_GE(fd, 0);
    const TSitemapWritten written = WriteSitemapStream(rows, request, fd, {});
    close(fd);
    EXPECT_TRUE(written.Result.Ok) << written.Result.Error;
    EXPECT_TRUE(written.Paths.empty());
    std::string bytes = Read(out);
    // Removed again so that tests can count the files in Dir without this one.
    fs::remove(out);
    return bytes;
  }

  fs::path Dir;
};

struct TFormCase {
  TSitemapFormat Format;
  const char* Name;
};
// The order matters: the pipe test takes the first and last entries as the two forms that can be
// split.
constexpr TFormCase Forms[] = {{TSitemapFormat::Xml, "map.xml"},
                               {TSitemapFormat::HtmlUrl, "by-url.htm"},
                               {TSitemapFormat::HtmlTitle, "by-title.htm"},
                               {TSitemapFormat::Text, "urls.txt"}};

TEST_F(SitemapOutput, EveryFormIsTheSameBytesAsFileAndAsStream) {
  TSitemapRequest request;
  request.DateText = "3/14/26";
  request.PageCount = OddRows.size();
  request.LocationPrefix = "http://h/";
  for (const TFormCase& form : Forms) {
    // One request is reused and just its format changes. With four rows and no limits set here,
    // each form is expected to give a single file.
    request.Format = form.Format;
    const TSitemapWritten written = SaveSitemapFiles(OddRows, request, (Dir / form.Name).string());
    ASSERT_TRUE(written.Result.Ok) << written.Result.Error;
    ASSERT_EQ(written.Paths, std::vector<std::string>{(Dir / form.Name).string()});
    const std::string file = Read(Dir / form.Name);
    EXPECT_EQ(file, Streamed(OddRows, request)) << form.Name;
    // Ties both ways of writing to BuildSitemap as well, so the three cannot drift apart.
    EXPECT_EQ(file, BuildSitemap(form.Format, OddRows, OddRows.size(), {}, "3/14/26")) << form.Name;
    for (std::string_view encoded : OddEncoded) EXPECT_NE(file.find(encoded), std::string::npos) << form.Name;
    // The search text has a small "c" and ends with a space, so it matches the raw URL but not the
    // title "Café", which may stand in the file unencoded.
    EXPECT_EQ(file.find("caf\xC3\xA9 "), std::string::npos) << form.Name;
    EXPECT_EQ(file.find("a\r\nb"), std::string::npos) << form.Name;
    EXPECT_NE(file.find("http://h/%C3%BC.html?a=1&"), std::string::npos) << form.Name;  // kept, "&" escaped or not
  }
}

// A split set's parts are each what the one-stream path makes of their rows; the text
// parts together are the whole list.
TEST_F(SitemapOutput, SplitPartsAreTheSameBytesAsTheStreamOfTheirRows) {
  TSitemapRequest request;
  request.LocationPrefix = "http://h/maps/";
  // At most 2 URLs in a file, so the 4 rows make two parts. The second number is the limit in
  // bytes, far from reached here.
  request.Limits = {2, 52428800};
  // The same division made by hand. Each half has 2 rows and so fits within the limit when
  // streamed alone.
  const TResultRows firstTwo(OddRows.begin(), OddRows.begin() + 2), lastTwo(OddRows.begin() + 2, OddRows.end());

  request.Format = TSitemapFormat::Xml;
  const TSitemapWritten xml = SaveSitemapFiles(OddRows, request, (Dir / "map.xml").string());
  ASSERT_TRUE(xml.Result.Ok) << xml.Result.Error;
  // Two parts and then the index, which comes last in the list of paths.
  ASSERT_EQ(xml.Paths.size(), 3u);
  EXPECT_EQ(Read(xml.Paths[0]), Streamed(firstTwo, request));
  EXPECT_EQ(Read(xml.Paths[1]), Streamed(lastTwo, request));
  const std::string secondPart = fs::path(xml.Paths[1]).filename().string();
  // The index gives a part's address as the location prefix followed by the part's file name,
  // without the local folder.
  EXPECT_NE(Read(xml.Paths[2]).find("<loc>http://h/maps/" + secondPart + "</loc>"), std::string::npos);
  bool tagged = false;
  // The generated name must be recognised as a part belonging to this index, with the tagged flag
  // set.
  EXPECT_TRUE(IsSitemapPartName(xml.Paths[2], secondPart, tagged) && tagged) << secondPart;

  request.Format = TSitemapFormat::Text;
  const TSitemapWritten text = SaveSitemapFiles(OddRows, request, (Dir / "urls.txt").string());
  ASSERT_TRUE(text.Result.Ok) << text.Result.Error;
  // The text form has no index file, so there are just the two parts.
  ASSERT_EQ(text.Paths.size(), 2u);
  EXPECT_EQ(Read(text.Paths[0]) + Read(text.Paths[1]), Streamed(OddRows, request));
  EXPECT_EQ(Read(text.Paths[0]), Streamed(firstTwo, request));
  // One URL to a line, each ended by CR LF, with no title or date. Written out in full so that
  // this check does not depend on a writer.
  EXPECT_EQ(Read(text.Paths[0]), "http://h/caf%C3%A9%20menu.html\r\nhttp://h/%C3%BC.html?a=1&b=2\r\n");
}

TEST_F(SitemapOutput, AStreamBeyondTheLimitsIsWrittenWholeAndSaysSo) {
  TSitemapRequest request;
  // One URL fewer than there are rows. A stream cannot be split, so everything is written and
  // BeyondLimits tells the caller.
  request.Limits = {3, 52428800};
  for (const TFormCase& form : Forms) {
    request.Format = form.Format;
    const fs::path out = Dir / "stream";
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const TSitemapWritten written = WriteSitemapStream(OddRows, request, fd, {});
    close(fd);
    ASSERT_TRUE(written.Result.Ok);
    const bool splittable = form.Format == TSitemapFormat::Xml || form.Format == TSitemapFormat::Text;
    EXPECT_EQ(written.BeyondLimits, splittable) << form.Name;  // the HTML forms are never split
    EXPECT_EQ(Read(out), BuildSitemap(form.Format, OddRows, 0, {}, "")) << form.Name;
  }
  // A valid descriptor that is open for reading only, so writing to it fails.
  const int closed = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const TSitemapWritten refused = WriteSitemapStream(OddRows, request, closed, {});
  close(closed);
  EXPECT_FALSE(refused.Result.Ok);
  // The stream path has no file name to report, so the error speaks of standard output.
  EXPECT_NE(refused.Result.Error.find("standard output"), std::string::npos) << refused.Result.Error;
}

// A pipe or device as the file is one stream, as standard output: no parts beside it.
TEST_F(SitemapOutput, ASplitOntoAPipeIsOneStream) {
  const fs::path fifo = Dir / "map.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the saves and kept open through both, because a writer would otherwise wait for
  // a reader that this single thread could not supply.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TSitemapRequest request;
  request.Limits = {2, 52428800};
  for (const TFormCase& form : {Forms[0], Forms[3]}) {
    request.Format = form.Format;
    const TSitemapWritten written = SaveSitemapFiles(OddRows, request, fifo.string());
    ASSERT_TRUE(written.Result.Ok) << written.Result.Error;
    // The pipe is the one path reported, although the limit of 2 would split these rows into parts
    // in an ordinary folder.
    EXPECT_EQ(written.Paths, std::vector<std::string>{fifo.string()});
    EXPECT_TRUE(written.BeyondLimits);
    std::string received(65536, '\0');
    // The save has finished writing by now and its output is small, so a single read can take it
    // whole. The size check keeps an error or an empty pipe from passing.
    const ssize_t size = read(reader, received.data(), received.size());
    ASSERT_GT(size, 0);
    received.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(received, Streamed(OddRows, request)) << form.Name;
  }
  close(reader);
  // Nothing but the pipe itself is left: no parts, no index and no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
