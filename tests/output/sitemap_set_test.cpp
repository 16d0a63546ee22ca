// Site-map sets: one file within the limits, parts and an index beyond them, gzip, and
// saving a set whole or not at all.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/Gzip.h"
#include "output/SitemapSet.h"
#include "output/SitemapWriters.h"

namespace fs = std::filesystem;

namespace {

TResultRows Rows(int count) {
  TResultRows rows;
  for (int i = 1; i <= count; ++i)
    rows.push_back({"T" + std::to_string(i), "http://example.com/p" + std::to_string(i) + "?a=1&b=2",
                    i % 2 == 0 ? std::optional<std::int64_t>(1773479520 + i) : std::nullopt});
  return rows;
}

TResultRows Slice(const TResultRows& rows, std::size_t from, std::size_t count) {
  return TResultRows(rows.begin() + static_cast<std::ptrdiff_t>(from),
                     rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), from + count)));
}

std::vector<std::string> Paths(const TSitemapSet& set) {
  std::vector<std::string> paths;
  for (const TFileBytes& file : set.Files) paths.push_back(file.Path);
  return paths;
}

std::string Gunzip(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  char buffer[4096];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u);  // nothing after the one member
  inflateEnd(&stream);
  return out;
}

TEST(SitemapSet, WithinTheLimitsOneFileAsTheWriterMakesIt) {
  const TResultRows rows = Rows(3);
  const TSitemapSet xml =
      BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "/d/map.xml", "http://example.com/");
  ASSERT_TRUE(xml.Ok());
  EXPECT_EQ(Paths(xml), std::vector<std::string>{"/d/map.xml"});
  EXPECT_EQ(xml.Files[0].Bytes, BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate));

  const TSitemapSet none = BuildXmlSitemapSet({}, DefaultHeaderTemplate, DefaultEntryTemplate, "map.xml", "http://h/");
  ASSERT_EQ(none.Files.size(), 1u);
  EXPECT_EQ(none.Files[0].Bytes, BuildXmlSitemap({}, DefaultHeaderTemplate, DefaultEntryTemplate));

  const TSitemapSet text = BuildTextSitemapSet(rows, "/d/urls.txt");
  EXPECT_EQ(Paths(text), std::vector<std::string>{"/d/urls.txt"});
  EXPECT_EQ(text.Files[0].Bytes, BuildTextSitemap(rows));
  EXPECT_EQ(BuildTextSitemapSet({}, "u.txt").Files.at(0).Bytes, "");
}

TEST(SitemapSet, RowLimitMakesPartsAndAnIndex) {
  const TResultRows rows = Rows(5);
  const TSitemapSet set = BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "/d/map.xml",
                                             "http://example.com/", {2, 52428800});
  ASSERT_TRUE(set.Ok());
  EXPECT_EQ(Paths(set), (std::vector<std::string>{"/d/map-1.xml", "/d/map-2.xml", "/d/map-3.xml", "/d/map.xml"}));
  for (std::size_t part = 0; part < 3; ++part) {
    EXPECT_EQ(set.Files[part].Bytes,
              BuildXmlSitemap(Slice(rows, part * 2, 2), DefaultHeaderTemplate, DefaultEntryTemplate)) << part;
  }
  EXPECT_EQ(set.Files[3].Bytes,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\r\n"
            "<sitemap><loc>http://example.com/map-1.xml</loc></sitemap>\r\n"
            "<sitemap><loc>http://example.com/map-2.xml</loc></sitemap>\r\n"
            "<sitemap><loc>http://example.com/map-3.xml</loc></sitemap>\r\n"
            "</sitemapindex>\r\n");

  const TSitemapSet text = BuildTextSitemapSet(rows, "urls.txt", {2, 52428800});
  EXPECT_EQ(Paths(text), (std::vector<std::string>{"urls-1.txt", "urls-2.txt", "urls-3.txt"}));
  EXPECT_EQ(text.Files[2].Bytes, "http://example.com/p5?a=1&b=2\r\n");
}

TEST(SitemapSet, ByteLimitIsKeptExactly) {
  TResultRows rows;
  for (TResultRow row : Rows(7)) {  // entries of one size
    row.LastModified = 1773479520;
    rows.push_back(row);
  }
  // The limit is the size of a file of three rows: three fit, a fourth does not.
  const std::size_t three = BuildXmlSitemap(Slice(rows, 0, 3), DefaultHeaderTemplate, DefaultEntryTemplate).size();
  for (const std::size_t limit : {three, three - 1}) {
    const TSitemapSet set =
        BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "m.xml", "http://h/", {50000, limit});
    const std::size_t perPart = limit == three ? 3 : 2;
    const std::size_t parts = (rows.size() + perPart - 1) / perPart;
    ASSERT_EQ(set.Files.size(), parts + 1) << limit;
    for (std::size_t part = 0; part < parts; ++part) {
      EXPECT_LE(set.Files[part].Bytes.size(), limit);
      EXPECT_EQ(set.Files[part].Bytes,
                BuildXmlSitemap(Slice(rows, part * perPart, perPart), DefaultHeaderTemplate, DefaultEntryTemplate));
    }
  }
  // An edited entry template with bare LFs is counted as written, with CR LF.
  const std::string entry = "<url>\n<loc>@@@url</loc>\n</url>";
  const std::size_t two = BuildXmlSitemap(Slice(rows, 0, 2), "<s>\n@@@links</s>", entry).size();
  const TSitemapSet edited = BuildXmlSitemapSet(rows, "<s>\n@@@links</s>", entry, "m.xml", "http://h/", {50000, two});
  ASSERT_EQ(edited.Files.size(), 5u);
  EXPECT_EQ(edited.Files[0].Bytes, BuildXmlSitemap(Slice(rows, 0, 2), "<s>\n@@@links</s>", entry));

  // Text: each line is the URL and CR LF (31 bytes here).
  const TSitemapSet text = BuildTextSitemapSet(rows, "u.txt", {50000, 62});
  ASSERT_EQ(text.Files.size(), 4u);
  EXPECT_EQ(text.Files[0].Bytes.size(), 62u);
  // One entry larger than the limit still gets a part of its own.
  EXPECT_EQ(BuildTextSitemapSet(rows, "u.txt", {50000, 10}).Files.size(), 7u);
}

TEST(SitemapSet, GzipPartsGunzipToTheSameBytes) {
  const TResultRows rows = Rows(5);
  const TSitemapSet plain = BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "/d/map.xml",
                                               "https://example.com:8443/", {2, 52428800});
  const TSitemapSet packed = BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "/d/map.xml.gz",
                                                "https://example.com:8443/", {2, 52428800});
  ASSERT_TRUE(packed.Ok());
  EXPECT_EQ(Paths(packed),
            (std::vector<std::string>{"/d/map-1.xml.gz", "/d/map-2.xml.gz", "/d/map-3.xml.gz", "/d/map.xml.gz"}));
  ASSERT_EQ(packed.Files.size(), plain.Files.size());
  for (std::size_t i = 0; i + 1 < packed.Files.size(); ++i) {
    ASSERT_GE(packed.Files[i].Bytes.size(), 2u);
    EXPECT_EQ(packed.Files[i].Bytes.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(Gunzip(packed.Files[i].Bytes), plain.Files[i].Bytes) << i;
  }
  const std::string index = Gunzip(packed.Files.back().Bytes);
  EXPECT_NE(index.find("<loc>https://example.com:8443/map-1.xml.gz</loc>"), std::string::npos) << index;

  const TSitemapSet text = BuildTextSitemapSet(rows, "u.TXT.GZ");
  EXPECT_EQ(Gunzip(text.Files.at(0).Bytes), BuildTextSitemap(rows));
  EXPECT_EQ(Gunzip(*GzipBytes("")), "");
  const std::string big(3 << 20, 'x');
  EXPECT_EQ(Gunzip(*GzipBytes(big)), big);
  const TSitemapSet html = BuildSingleFileSet("map.htm.gz", "<html>");
  EXPECT_EQ(Gunzip(html.Files.at(0).Bytes), "<html>");
  EXPECT_EQ(BuildSingleFileSet("map.htm", "<html>").Files.at(0).Bytes, "<html>");
}

TEST(SitemapSet, NamesAndAddresses) {
  const std::pair<const char*, const char*> parts[] = {
      {"map.xml", "map-2.xml"},           {"/a/b/map.xml.gz", "/a/b/map-2.xml.gz"},
      {"dir.v1/map", "dir.v1/map-2"},     {"/x/.hidden", "/x/.hidden-2"},
      {"a.tar.xml", "a.tar-2.xml"},       {"urls.TXT.GZ", "urls-2.TXT.GZ"},
      {"map.gz", "map-2.gz"},
  };
  for (const auto& [path, second] : parts) EXPECT_EQ(SitemapPartPath(path, 2), second) << path;

  EXPECT_EQ(SitemapLocationPrefix("http://www.example.com:8080/start/page.html?x", ""), "http://www.example.com:8080/");
  EXPECT_EQ(SitemapLocationPrefix("https://example.com", ""), "https://example.com/");
  EXPECT_EQ(SitemapLocationPrefix("https://user:secret@example.com:81/x", ""), "https://example.com:81/");
  for (const char* publishedAt : {"https://cdn.example.com/maps", "https://cdn.example.com/maps/"})
    EXPECT_EQ(SitemapLocationPrefix("https://example.com/", publishedAt), "https://cdn.example.com/maps/");

  // A file name with spaces or markup is percent-encoded and escaped in the index.
  const TSitemapSet set =
      BuildXmlSitemapSet(Rows(2), "@@@links", "@@@url", "/d/my map&<1>.xml", "http://h/", {1, 1000});
  EXPECT_NE(set.Files.back().Bytes.find("<loc>http://h/my%20map&amp;%3C1%3E-1.xml</loc>"), std::string::npos)
      << set.Files.back().Bytes;
}

class SitemapSetSave : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varnholt_set_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path Dir;
};

TEST_F(SitemapSetSave, WritesEveryFileOfTheSet) {
  const std::string path = (Dir / "map.xml.gz").string();
  const TSitemapSet set =
      BuildXmlSitemapSet(Rows(3), DefaultHeaderTemplate, DefaultEntryTemplate, path, "http://h/", {2, 52428800});
  const TSaveResult saved = SaveSitemapSet(set);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(Names(), (std::vector<std::string>{"map-1.xml.gz", "map-2.xml.gz", "map.xml.gz"}));
  for (const TFileBytes& file : set.Files) EXPECT_EQ(Read(file.Path), file.Bytes);
}

TEST_F(SitemapSetSave, FailureLeavesTheOldSetWhole) {
  std::ofstream(Dir / "map-1.xml", std::ios::binary) << "old part";
  std::ofstream(Dir / "map.xml", std::ios::binary) << "old index";
  fs::create_directory(Dir / "map-2.xml");  // the second part cannot be written
  const TSitemapSet set = BuildXmlSitemapSet(Rows(5), DefaultHeaderTemplate, DefaultEntryTemplate,
                                             (Dir / "map.xml").string(), "http://h/", {2, 52428800});
  const TSaveResult saved = SaveSitemapSet(set);
  EXPECT_FALSE(saved.Ok);
  EXPECT_NE(saved.Error.find("map-2.xml"), std::string::npos) << saved.Error;
  EXPECT_EQ(Read(Dir / "map-1.xml"), "old part");
  EXPECT_EQ(Read(Dir / "map.xml"), "old index");
  EXPECT_EQ(Names(), (std::vector<std::string>{"map-1.xml", "map-2.xml", "map.xml"}));  // no temporary left

  const TSaveResult missing = SaveFileSet({{(Dir / "a").string(), "a"}, {(Dir / "no" / "b").string(), "b"}});
  EXPECT_FALSE(missing.Ok);
  EXPECT_FALSE(fs::exists(Dir / "a"));
}

}  // namespace
