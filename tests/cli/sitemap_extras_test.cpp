// Language versions and images in the XML site map of a whole crawl through the command line.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestHttpServer.h"

namespace {

// Crawls a generated site in three languages and compares the extension lines of its site map with
// a list built by hand. The fixture serves a home page and thirty language pages, a few of them
// with deliberate defects. ExtrasByLoc reduces the XML to lines grouped by page, so one comparison
// covers the whole map. One test runs with the switches for languages and images, the other
// without them on the same site.
const std::vector<std::string> Languages = {"en", "de", "fr"};
// PagePath("de", 3) gives "/de/3.html". The routes and the expected map both use it, so they stay
// in step.
std::string PagePath(const std::string& lang, int n) { return "/" + lang + "/" + std::to_string(n) + ".html"; }

// Three language versions of ten pages, each naming all three and x-default (the English
// one), except: /de/3 does not name /fr/3, /en/7 calls itself "en-UK" (no region code), and
// /fr/9 gives its versions in a Link header. /en/1 shows images on the site, on another
// host and as data: and javascript: URLs.
class CliLanguageSite : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(Server.Start());
    std::string home = "<title>Home</title>";
    // The home page links all thirty pages, so the crawl reaches them without having to follow any
    // hreflang link.
    for (int n = 0; n < 10; ++n)
      for (const std::string& lang : Languages) home += "<a href=\"" + PagePath(lang, n) + "\">x</a>";
    Server.Route("/", TestResponse::Html(QByteArray::fromStdString(home)));
    for (int n = 0; n < 10; ++n) {
      for (const std::string& lang : Languages) {
        // The same versions are written in both forms; further down the page gets either the
        // elements or the header.
        std::string links, header;
        for (const std::string& other : Languages) {
          // Leaves /de/3 with en, de and x-default, while /fr/3 still names /de/3: a link in one
          // direction.
          if (lang == "de" && other == "fr" && n == 3) continue;
          // Changes the code but not the address: /en/7 points to itself as "en-UK", while /de/7
          // and /fr/7 go on calling it "en".
          const std::string code = lang == "en" && other == "en" && n == 7 ? "en-UK" : other;
          links += "<link rel=\"alternate\" hreflang=\"" + code + "\" href=\"" + PagePath(other, n) + "\">";
          // The std::string around "<" is needed, since the conditional yields a plain character
          // pointer and two of those cannot be added.
          header += (header.empty() ? "" : ", ") + std::string("<") + PagePath(other, n) +
                    ">; rel=\"alternate\"; hreflang=\"" + code + "\"";
        }
        links += "<link rel=\"alternate\" hreflang=\"x-default\" href=\"" + PagePath("en", n) + "\">";
        // The comma needs no test here: the loop above has put at least two versions into the
        // header.
        header += ", <" + PagePath("en", n) + ">; rel=\"alternate\"; hreflang=\"x-default\"";
        const bool inHeader = lang == "fr" && n == 9;
        std::string body = "<html><head><title>" + lang + std::to_string(n) + "</title>" + (inHeader ? "" : links) +
                           "</head><body><p>text</p>";
        if (lang == "en" && n == 1)
          body += "<img src=\"/img/a.png\"><img src=\"https://cdn.example/b.jpg\" srcset=\"/img/c.png 2x\">"
                  "<img src=\"data:image/png;base64,AAAA\"><img src=\"javascript:void(0)\">";
        TestResponse page = TestResponse::Html(QByteArray::fromStdString(body + "</body></html>"));
        if (inHeader) page.AddHeader("Link", QByteArray::fromStdString(header));
        Server.Route(PagePath(lang, n), page);
      }
    }
    ASSERT_TRUE(Dir.isValid());
  }
  std::string U(const std::string& path) const { return Server.Url(path); }

  // Each entry's extension lines, by its loc.
  static std::map<std::string, std::vector<std::string>> ExtrasByLoc(const std::string& xml) {
    std::map<std::string, std::vector<std::string>> entries;
    // The closing bracket in "<url>" keeps the search from matching "<urlset".
    for (std::size_t at = xml.find("<url>"); at != std::string::npos; at = xml.find("<url>", at + 1)) {
      const std::size_t end = xml.find("</url>", at);
      // 5 is the length of "<loc>", so loc points at the first character of the address.
      const std::size_t loc = xml.find("<loc>", at) + 5;
      // The lookup creates the entry even if no extension line follows, so a page without extras
      // still counts in the comparison.
      std::vector<std::string>& lines = entries[xml.substr(loc, xml.find("</loc>", loc) - loc)];
      // Matches a tag after two or more spaces of indentation. When no further line is found the
      // position is npos, which is not below end, so the loop stops.
      for (std::size_t line = xml.find("  <", at); line < end; line = xml.find("  <", line + 1)) {
        // line + 2 skips the two spaces, and the text runs up to the CRLF. The search relies on
        // the map's lines ending that way.
        const std::string text = xml.substr(line + 2, xml.find("\r\n", line) - line - 2);
        if (text.starts_with("<xhtml:") || text.starts_with("<image:")) lines.push_back(text);
      }
    }
    return entries;
  }

  TestHttpServer Server;
  QTemporaryDir Dir;
};

TEST_F(CliLanguageSite, EveryVersionAndImageAppearsAsItShould) {
  const QString path = Dir.filePath("map.xml");
  TProgramRun run = RunCli({"--hreflang", "--images", "--threads", "3", "-o", path, QString::fromStdString(U("/"))});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string xml = file.readAll().toStdString();
  EXPECT_NE(xml.find("xmlns:xhtml=\"http://www.w3.org/1999/xhtml\""), std::string::npos);
  EXPECT_NE(xml.find("xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\""), std::string::npos);

  std::map<std::string, std::vector<std::string>> expected;
  // The home page has to be listed, but with no extension lines.
  expected[U("/")] = {};
  for (int n = 0; n < 10; ++n) {
    // Code and language are separate because x-default points to the English page.
    const auto link = [&](const std::string& code, const std::string& lang) {
      return "<xhtml:link rel=\"alternate\" hreflang=\"" + code + "\" href=\"" + U(PagePath(lang, n)) + "\"/>";
    };
    // The pair /fr/3 - /de/3 is not reciprocal, but both are versions of the set through
    // /en/3; /en/7 is "en" as the others name it.
    for (const std::string& lang : Languages)
      expected[U(PagePath(lang, n))] = {link("de", "de"), link("en", "en"), link("fr", "fr"), link("x-default", "en")};
  }
  // The order counts, as vectors are compared: images come after the language links, in page
  // order, with the srcset image last. The data: and javascript: sources are left out of the list,
  // so either one in the map would fail the comparison.
  for (const char* image : {"/img/a.png", "https://cdn.example/b.jpg", "/img/c.png"}) {
    const std::string url = image[0] == '/' ? U(image) : image;
    expected[U(PagePath("en", 1))].push_back("<image:image><image:loc>" + url + "</image:loc></image:image>");
  }
  // Compares all 31 entries at once: a missing page, an extra page or a changed order of lines
  // fails.
  EXPECT_EQ(ExtrasByLoc(xml), expected);
  EXPECT_EQ(Server.CountRequests("/img/a.png"), 0) << "images are listed, never requested";

  const std::string err = run.Err.toStdString();
  EXPECT_NE(err.find("hreflang: " + U(PagePath("fr", 3)) + " names " + U(PagePath("de", 3)) +
                     " as \"de\", but that page does not name it back; left out"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("hreflang: " + U(PagePath("en", 7)) + " names " + U(PagePath("en", 7)) +
                     " as \"en-UK\": not a language code; left out"),
            std::string::npos)
      << err;

  // Stands last so that the checks above have run even where the tool is absent.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  const std::filesystem::path schema =
      std::filesystem::path(VARNHOLT_SOURCE_DIR) / "tests/data/schemas/sitemap-with-extensions.xsd";
  const std::string command =
      "xmllint --noout --schema '" + schema.string() + "' '" + path.toStdString() + "' 2>/dev/null";
  // xmllint exits with 0 only if the file is well-formed and fits the schema.
  EXPECT_EQ(std::system(command.c_str()), 0) << xml;
}

TEST_F(CliLanguageSite, WithoutTheSwitchesNothingIsAdded) {
  TProgramRun run = RunCli({"--threads", "3", QString::fromStdString(U("/"))});
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0);
  // The home page and three languages of ten pages: 1 + 3 * 10.
  EXPECT_EQ(run.Out.count("<url>"), 31);
  EXPECT_FALSE(run.Out.contains("xhtml")) << run.Out.toStdString();
  EXPECT_FALSE(run.Out.contains("image")) << run.Out.toStdString();
  // The defects of /de/3 and /en/7 are still served, but without the switch they are not reported.
  EXPECT_FALSE(run.Err.contains("hreflang"));
}

}  // namespace
