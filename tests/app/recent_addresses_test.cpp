// The "Starting URL:" history: what the file gives, and what a Start adds.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "app/RecentAddresses.h"

namespace {

TEST(RecentAddresses, FileLinesAreTakenWithBlankLinesKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.filePath("recent.dat").toStdString();
  {
    // Binary mode writes the bytes unchanged on any platform, so the text really mixes CR LF, a
    // lone LF and a lone CR as line ends; the doubled CR LF makes the one blank line expected
    // below.
    std::ofstream out(file, std::ios::binary);
    out << "http://a.example/\r\n\r\nhttp://b.example/\nhttp://c.example/\rhttp://d.example/";
  }
  TRecentAddresses recent;
  recent.Load(file);
  const TStringList expected{"http://a.example/", "", "http://b.example/", "http://c.example/", "http://d.example/"};
  EXPECT_EQ(recent.Lines(), expected);

  TRecentAddresses missing;
  missing.Load(dir.filePath("none.dat").toStdString());
  EXPECT_TRUE(missing.Lines().empty());
}

TEST(RecentAddresses, AStartAddsItsAddressInFrontOnceInAnyLetterCase) {
  TRecentAddresses recent;
  recent.Remember("http://site/#top");
  // The same address in other letters' case adds nothing, and the spelling stored first stays.
  // Without "#top", further down, it counts as a different address.
  recent.Remember("http://SITE/#TOP");
  EXPECT_EQ(recent.Lines(), TStringList{"http://site/#top"});
  recent.Remember("http://site/");
  EXPECT_EQ(recent.Lines(), (TStringList{"http://site/", "http://site/#top"}));
}

}  // namespace
