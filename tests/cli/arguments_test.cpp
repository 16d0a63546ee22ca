// The command line's own answers: usage, version, refused arguments, refused addresses and
// unusable output paths, all decided before any request is made.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"

namespace {

// An address nobody listens on: these runs must fail before they would connect.
const QString Unreachable = "http://127.0.0.1:9/";

// The version text is compared byte for byte, line end included, so a new version number has to be
// changed here too.
TEST(CliArguments, VersionAndHelp) {
  TProgramRun version = RunCli({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "Varnholt Sitemap Generator 1.8\n");
  EXPECT_TRUE(version.Err.isEmpty());

  TProgramRun alone = RunProgram({"--version"});  // no window needed just for that
  EXPECT_EQ(alone.ExitCode, 0);
  EXPECT_EQ(alone.Out, version.Out);

  TProgramRun help = RunCli({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  // The search is for exact bytes: the four spaces in the last entry tie this test to the column
  // layout of the help text.
  for (const char* option : {"--depth", "--threads", "--timeout", "--agent", "--must-contain", "--must-not-contain-all",
                             "--proxy-user", "VARNHOLT_PROXY_PASSWORD", "--format", "--sort", "--lastmod", "--changes", "-o", "--quiet", "--max-pages", "4    nothing indexed"})
    EXPECT_TRUE(help.Out.contains(option)) << option;
}

// Each case is one run that must end with exit code 2. Standard error has to contain both Named
// and Allowed and point to --help, while standard output stays empty.
TEST(CliArguments, BadArgumentsExitTwoNamingTheOptionAndWhatItAllows) {
  struct TCase {
    QStringList Args;
    const char* Named;    // the option or problem the message must name
    const char* Allowed;  // what it must offer instead
  };
  // Numeric rows sit just outside a limit: --threads allows 1 to 30, so 0 and 31 are refused, and
  // --timeout allows 5 to 300, so 4 and 301 are. "10x" checks that a number followed by other text
  // is not read as 10. Some rows hold values that are refused only in combination, such as
  // --changes with --no-state. Unreachable is in every row but the empty one, so a missing
  // starting URL cannot be the cause of the other refusals. Where --depth comes last, it has no
  // value left to take.
  const TCase cases[] = {
      {{"--depth", "11", Unreachable}, "--depth", "0 to 10"},
      {{"--depth", "-1", Unreachable}, "--depth", "all"},
      {{"--depth", "two", Unreachable}, "--depth", "all"},
      {{"--threads", "31", Unreachable}, "--threads", "1 to 30"},
      {{"--threads", "0", Unreachable}, "--threads", "1 to 30"},
      {{"--threads", "10x", Unreachable}, "--threads", "1 to 30"},
      {{"--timeout", "4", Unreachable}, "--timeout", "5 to 300"},
      {{"--timeout=301", Unreachable}, "--timeout", "5 to 300"},
      {{"--max-pages", "0", Unreachable}, "--max-pages", "1 to 100000000"},
      {{"--max-pages=1000000000", Unreachable}, "--max-pages", "1 to 100000000"},
      {{"--delay", "60001", Unreachable}, "--delay", "0 to 60000"},
      {{"--delay=-5", Unreachable}, "--delay", "0 to 60000"},
      {{"--sitemap-url", "example.com/maps/", Unreachable}, "--sitemap-url", "http or https URL"},
      {{"--sitemap-url", "http://", Unreachable}, "--sitemap-url", "http or https URL"},
      {{"--sitemap-url=https://maps example/", Unreachable}, "--sitemap-url", "http or https URL"},
      {{"--compare-sitemap", "/no/such/sitemap.xml", "-o", "m.xml", Unreachable}, "--compare-sitemap", "readable file"},
      {{"--compare-sitemap", "ftp://example.com/s.xml", "-o", "m.xml", Unreachable}, "--compare-sitemap", "robots"},
      {{"--compare-sitemap", "robots", Unreachable}, "--compare-sitemap", "-o FILE or --report FILE"},
      {{"--compare-sitemap", "robots", "-o", "-", Unreachable}, "--compare-sitemap", "-o FILE or --report FILE"},
      {{"--proxy", "http://127.0.0.1", Unreachable}, "--proxy", "a host name or address"},
      {{"--no-robots=yes", Unreachable}, "--no-robots", "no value"},
      {{"--format", "pdf", Unreachable}, "--format", "html-title"},
      {{"--sort", "date", Unreachable}, "--sort", "title"},
      {{"--lastmod", "server", Unreachable}, "--lastmod", "content, header or none"},
      {{"--changes=", Unreachable}, "--changes", "a file path"},
      {{"--changes", "c.csv", "--no-state", Unreachable}, "--changes", "--no-state"},
      {{"--proxy", "127.0.0.1", "--proxy-port", "99999", Unreachable}, "--proxy-port", "65535"},
      {{"--proxy-user", "bob", Unreachable}, "--proxy-user", "--proxy"},
      {{"--bogus", Unreachable}, "--bogus", "unknown option"},
      {{"--quiet=yes", Unreachable}, "--quiet", "no value"},
      {{Unreachable, "--depth"}, "--depth", "0 to 10"},
      {{}, "starting URL", "no starting URL"},
      {{Unreachable, "http://127.0.0.1:10/"}, "starting URL", "only one"},
  };
  for (const TCase& c : cases) {
    TProgramRun run = RunCli(c.Args);
    // All cases fail at the same statements, so the trace is what tells which arguments were used.
    // It must come before the expectations to be attached to them.
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(c.Named)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Allowed)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("see --help")) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
  }
}

// A wrong address has its own exit code, 3, apart from the 2 for wrong options, and its whole
// message is compared instead of parts of it.
TEST(CliArguments, RefusedStartingUrlExitsThree) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"example.com", "it is not an http or https URL"},
      {"WWW.example.com", "it is not an http or https URL"},
      {"HTTP://example.com", "it is not an http or https URL"},
      {"ftp://127.0.0.1/", "it is not an http or https URL"},
      {"   ", "it is not an http or https URL"},
      {"http://", "it has no host that can be read"},
      {"http://[::1", "it has no host that can be read"},
      {"http://127.0.0.1 :18082/", "the host \"127.0.0.1%20\" is not a name or an address"},
      {"http://127.0.0.1:0/", "the port must be a number from 1 to 65535"},
  };
  for (const auto& [url, problem] : cases) {
    TProgramRun run = RunCli({"-q", url});
    SCOPED_TRACE(url);
    EXPECT_EQ(run.ExitCode, 3);
    // Equality also shows that -q does not silence a refusal and that nothing else is written to
    // standard error.
    EXPECT_EQ(run.Err.toStdString(),
              std::string("varnholt-sitemap: the starting URL \"") + url + "\" was refused: " + problem + "\n");
    EXPECT_TRUE(run.Out.isEmpty());
  }
}

TEST(CliArguments, OutputThatCannotBeWrittenExitsOneBeforeCrawling) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The temporary folder exists but its subfolder "missing" does not, so the file cannot be
  // created there.
  const QString intoMissingFolder = dir.filePath("missing/map.xml");
  TProgramRun missing = RunCli({"-o", intoMissingFolder, Unreachable});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_TRUE(missing.Err.contains(intoMissingFolder.toUtf8())) << missing.Err.toStdString();
  EXPECT_TRUE(missing.Err.contains("No such file or directory")) << missing.Err.toStdString();
  // The line that reports a finished crawl must be absent, since the output path has to be refused
  // first.
  EXPECT_FALSE(missing.Err.contains("Indexing pages has been finished!"));

  // An existing folder cannot be opened as an output file. Only the path is looked for here, not
  // the wording of the reason.
  TProgramRun folder = RunCli({"-o", dir.path(), Unreachable});
  EXPECT_EQ(folder.ExitCode, 1);
  EXPECT_TRUE(folder.Err.contains(dir.path().toUtf8())) << folder.Err.toStdString();
}

}  // namespace
