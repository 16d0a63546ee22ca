/*
 * Builds the group of pattern fields and copies what the user entered into the crawl settings.
 * TakeInto checks the two patterns before it takes the remaining fields, so a returned message
 * means the settings are only partly filled and should not be used for a crawl.
 */
#include "app/ScopeGroup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/DisplayText.h"
#include "discovery/UrlScope.h"

namespace {

// The widgets belong to parent, which deletes them; the caller keeps only the edit field.
QLineEdit* Row(QWidget* parent, const QString& caption, const char* name, int y, const QString& hint) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  label->move(12, y + 4);
  label->adjustSize();
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(100, y, 180, 22);
  edit->setToolTip(hint);
  return edit;
}

}  // namespace

TScopeGroup::TScopeGroup(QWidget* parent) : QGroupBox("URL patterns", parent) {
  setObjectName("GroupBoxScope");
  IncludeEdit = Row(this, "Include:", "EditInclude", 16, "Follow only links whose URL matches this RE2 pattern");
  ExcludeEdit = Row(this, "Exclude:", "EditExclude", 40, "Do not follow links whose URL matches this RE2 pattern");
  StripQueryEdit = Row(this, "Strip query:", "EditStripQuery", 64,
                       "Query parameters removed from every URL, comma-separated, * as a wildcard: utm_*,fbclid");
  RespectNofollowBox = new QCheckBox("Do not &follow nofollow links", this);
  RespectNofollowBox->setObjectName("CheckBoxRespectNofollow");
  RespectNofollowBox->setGeometry(12, 88, 268, 20);
}

std::string TScopeGroup::TakeInto(TCrawlSettings& crawl) const {
  const std::string include = UserBytes(IncludeEdit->text());
  const std::string exclude = UserBytes(ExcludeEdit->text());
  // An empty field has to give an empty list, not a list holding one empty pattern.
  crawl.Include = include.empty() ? std::vector<std::string>{} : std::vector{include};
  crawl.Exclude = exclude.empty() ? std::vector<std::string>{} : std::vector{exclude};
  std::string problem;
  // The scope made here is only tested for success; the call serves to check the patterns and get
  // the problem's text.
  if (!TUrlScope::Make(crawl.Include, crawl.Exclude, false, problem)) {
    // The command line's words name its options; the window names its fields.
    const bool inInclude = problem.rfind("--include", 0) == 0;
    // The text from the first colon on is kept, so "--include: reason" is shown as "Include:":
    // reason. with the field's caption in quotes.
    return std::string(inInclude ? "\"Include:\"" : "\"Exclude:\"") + problem.substr(problem.find(':')) + ".";
  }
  crawl.StripQuery = UserBytes(StripQueryEdit->text().trimmed());
  crawl.RespectNofollow = RespectNofollowBox->isChecked();
  return {};
}
