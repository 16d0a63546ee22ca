#pragma once
// TProblemsModel: the URLs a webmaster has to look at, as the crawl settles them: failed,
// answered 4xx/5xx (or another status that is not 2xx), left out by robots.txt, noindex,
// canonical elsewhere, or redirecting (also those listed only because the crawl lists every
// page), each with the page that links to it when that is known. One row a URL; a URL told
// again shows its last facts.

#include <QAbstractTableModel>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crawl/UrlFacts.h"

struct TProblem {
  std::string Url;
  std::string Target;    // Canonical, Redirect: where it leads
  std::string Referrer;  // the first page met that links it; empty: not known
  int Status = 0;
  TUrlVerdict Verdict = TUrlVerdict::Status;
  THttpFailure Failure = THttpFailure::None;
};

class TProblemsModel : public QAbstractTableModel {
 public:
  enum TColumn { UrlColumn, StatusColumn, ProblemColumn, ReferrerColumn, ColumnCount };

  explicit TProblemsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  void UrlSettled(const TUrlFacts& facts);
  void Clear();
  // Gives the URLs that have no referrer yet the ones found (URL, first linking page).
  void TakeReferrers(const std::vector<std::pair<std::string, std::string>>& found);
  std::vector<std::string> UrlsWithoutReferrer() const;
  const std::vector<TProblem>& Problems() const { return Rows; }

 private:
  std::vector<TProblem> Rows;
  std::unordered_map<std::string, std::size_t> RowOfUrl;
};

// The problem a URL's facts show, if any: its verdict (or, listed anyway, the verdict of the
// rules for search engines; listed after a redirect, Redirect) and where it leads.
bool ProblemOf(const TUrlFacts& facts, TProblem& problem);
