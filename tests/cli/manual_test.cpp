// The manual page and the bash completion that are installed with the program describe the
// program's real command line: every option that --help shows, every exit status, every
// output format.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "ProgramRun.h"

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

}  // namespace

TEST(InstalledDocuments, ManualPageNamesEveryOptionAndExitStatusOfHelp) {
  const TProgramRun help = RunCli({"--help"});
  ASSERT_EQ(help.ExitCode, 0);
  const QString helpText = QString::fromUtf8(help.Out);
  const QSet<QString> options = HelpOptions(helpText);
  ASSERT_GE(options.size(), 19) << helpText.toStdString();  // the list was read, not missed
  ASSERT_TRUE(options.contains("--output") && options.contains("-o") && options.contains("--version"));

  QString manual = SourceText("data/man/varnholt-sitemap.1");
  ASSERT_FALSE(manual.isEmpty());
  manual.replace("\\-", "-");  // roff writes a hyphen-minus as \-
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
}
