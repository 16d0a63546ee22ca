// The manual page and the bash completion that are installed with the program describe the
// program's real command line: every option that --help shows, every exit status, every
// output format.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "ProgramRun.h"
#include "crawl/CrawlLimits.h"

namespace {

QString SourceText(const char* relative) {
  QFile file(QStringLiteral(VARNHOLT_SOURCE_DIR "/") + relative);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The options --help lists: every word starting with "-" at the start of an indented line or
// after ", " there ("-o, --output FILE").
QSet<QString> HelpOptions(const QString& help) {
  QSet<QString> options;
  static const QRegularExpression line(R"(^  (-[-a-z]+)(?:, (-[-a-z]+))?)", QRegularExpression::MultilineOption);
  for (auto match = line.globalMatch(help); match.hasNext();) {
    const auto found = match.next();
    for (int k = 1; k <= 2; ++k)
      if (!found.captured(k).isEmpty()) options.insert(found.captured(k));
  }
  return options;
}

// The exit statuses --help lists under "Exit status:".
QStringList HelpExitCodes(const QString& help) {
  QStringList codes;
  const QString section = help.mid(help.indexOf("Exit status:"));
  static const QRegularExpression line(R"(^  (\d+)\s)", QRegularExpression::MultilineOption);
  for (auto match = line.globalMatch(section); match.hasNext();) codes << match.next().captured(1);
  return codes;
}

// The manual page with roff's \- as a plain hyphen-minus.
QString ManualText() {
  QString manual = SourceText("data/man/varnholt-sitemap.1");
  manual.replace("\\-", "-");
  return manual;
}

// The entry of one option in the manual page: from its ".B…" line to the next paragraph macro.
QString ManualEntry(const QString& manual, const QString& option) {
  const QRegularExpression head("^\\.B[IR]? " + QRegularExpression::escape(option) + "($|[^-a-z])",
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch found = head.match(manual);
  if (!found.hasMatch()) return {};
  static const QRegularExpression next(R"(^\.(TP|SS|SH))", QRegularExpression::MultilineOption);
  const QRegularExpressionMatch end = next.match(manual, found.capturedEnd());
  return manual.mid(found.capturedStart(), end.hasMatch() ? end.capturedStart() - found.capturedStart() : -1);
}

QString Span(int low, int high) { return QStringLiteral("%1..%2").arg(low).arg(high); }
QString Span(const TSettingRange& range) { return Span(range.Min, range.Max); }
QString ToText(const TSettingRange& range) { return QStringLiteral("%1 to %2").arg(range.Min).arg(range.Max); }
QString DefaultText(int value) { return QStringLiteral("Default: %1").arg(value); }

}  // namespace

// The ranges and defaults the manual page states are those the program has.
TEST(InstalledDocuments, ManualPageStatesTheSettingsRangesAndDefaults) {
  const QString manual = ManualText();
  ASSERT_FALSE(manual.isEmpty());
  struct TCase {
    const char* Option;
    QStringList Says;
  };
  const TCase cases[] = {
      {"--depth", {Span(0, MaxDepthLimit), "Default: all."}},
      {"--threads", {Span(ClientCountRange), DefaultText(ClientCountRange.Default) + "."}},
      {"--timeout", {Span(TimeoutSecondsRange), DefaultText(TimeoutSecondsRange.Default) + "."}},
      {"--max-pages", {ToText(MaxPagesRange), DefaultText(MaxPagesRange.Default) + "."}},
      {"--delay",
       {ToText(DelayMsRange), DefaultText(DelayMsRange.Default) + ";",
        QStringLiteral("at most %1 times").arg(DefaultRetries)}},
  };
  for (const TCase& c : cases) {
    const QString entry = ManualEntry(manual, c.Option);
    ASSERT_FALSE(entry.isEmpty()) << c.Option;
    const QString flat = entry.simplified();
    for (const QString& says : c.Says)
      EXPECT_TRUE(flat.contains(says)) << c.Option << " does not say " << says.toStdString() << ":\n"
                                       << entry.toStdString();
  }
}

TEST(InstalledDocuments, ManualPageNamesEveryOptionAndExitStatusOfHelp) {
  const TProgramRun help = RunCli({"--help"});
  ASSERT_EQ(help.ExitCode, 0);
  const QString helpText = QString::fromUtf8(help.Out);
  const QSet<QString> options = HelpOptions(helpText);
  ASSERT_GE(options.size(), 19) << helpText.toStdString();  // the list was read, not missed
  ASSERT_TRUE(options.contains("--output") && options.contains("-o") && options.contains("--version"));

  const QString manual = ManualText();
  ASSERT_FALSE(manual.isEmpty());
  for (const QString& option : options) {
    // As a word of its own: "--proxy" must not be found only inside "--proxy-port".
    const QRegularExpression word("(^|[^-a-z])" + QRegularExpression::escape(option) + "($|[^-a-z])",
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(manual.contains(word)) << option.toStdString() << " is not in the manual page";
  }

  const QStringList codes = HelpExitCodes(helpText);
  ASSERT_FALSE(codes.isEmpty());
  const QString exitSection = manual.mid(manual.indexOf(".SH EXIT STATUS"));
  for (const QString& code : codes)
    EXPECT_TRUE(exitSection.contains(".B " + code + "\n")) << "exit status " << code.toStdString();
}

TEST(InstalledDocuments, CompletionOffersEveryOptionAndEveryFormat) {
  const TProgramRun help = RunCli({"--help"});
  ASSERT_EQ(help.ExitCode, 0);
  const QString completion = SourceText("data/completion/varnholt-sitemap");
  ASSERT_FALSE(completion.isEmpty());
  const QStringList words = completion.split(QRegularExpression(R"([\s"|()]+)"), Qt::SkipEmptyParts);
  for (const QString& option : HelpOptions(QString::fromUtf8(help.Out)))
    EXPECT_TRUE(words.contains(option)) << option.toStdString();
  EXPECT_TRUE(words.contains("--cli"));
  for (const char* format : {"xml", "html-url", "html-title", "txt"}) EXPECT_TRUE(words.contains(format)) << format;
  for (const char* sort : {"none", "title", "url"}) EXPECT_TRUE(words.contains(sort)) << sort;

  // --depth completes to exactly the depths the program takes.
  static const QRegularExpression depthLine(R"re(--depth\)[^"]*"([^"]*)")re");
  const QRegularExpressionMatch depths = depthLine.match(completion);
  ASSERT_TRUE(depths.hasMatch());
  QStringList expected{"all"};
  for (int depth = 0; depth <= MaxDepthLimit; ++depth) expected << QString::number(depth);
  EXPECT_EQ(depths.captured(1).simplified().toStdString(), expected.join(' ').toStdString());
}
