#pragma once
// TScopeGroup: the Site Map tab's "URL patterns" group beside the URL filter: an RE2
// pattern a link's URL must match, one it must not match, the query parameters removed from
// every URL, and whether nofollow is obeyed.

#include <QGroupBox>
#include <string>

#include "crawl/CrawlEngine.h"

class QCheckBox;
class QLineEdit;

class TScopeGroup : public QGroupBox {
 public:
  explicit TScopeGroup(QWidget* parent);

  // Fills the scope of crawl; what the user is told when a pattern does not compile (empty:
  // all usable).
  std::string TakeInto(TCrawlSettings& crawl) const;

  QLineEdit* IncludeEdit = nullptr;
  QLineEdit* ExcludeEdit = nullptr;
  QLineEdit* StripQueryEdit = nullptr;
  QCheckBox* RespectNofollowBox = nullptr;
};
