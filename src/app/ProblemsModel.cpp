/*
 * Sorts settled URLs into problems and the rest, and keeps the problems as table rows. UrlSettled
 * asks ProblemOf and then adds, replaces or removes the URL's row. RowOfUrl maps each URL to its
 * index in Rows, so the two must change together. Referrers may come with the facts or later
 * through TakeReferrers, for the URLs that UrlsWithoutReferrer names.
 */
#include "app/ProblemsModel.h"

#include "app/DisplayText.h"

bool ProblemOf(const TUrlFacts& facts, TProblem& problem) {
  TUrlVerdict verdict = facts.Verdict;
  std::string target = facts.Target;
  // ListedAnyway wins over a redirect: a listed page with both a NoIndex there and a FinalUrl is
  // shown as NoIndex, with the target from its facts.
  if (verdict == TUrlVerdict::Listed && facts.ListedAnyway != TUrlVerdict::Listed) {
    verdict = facts.ListedAnyway;
  } else if (verdict == TUrlVerdict::Listed && !facts.FinalUrl.empty()) {
    verdict = TUrlVerdict::Redirect;
    target = facts.FinalUrl;
  }
  switch (verdict) {
    case TUrlVerdict::Robots:
    case TUrlVerdict::NoIndex:
    case TUrlVerdict::Canonical:
    case TUrlVerdict::Redirect:
    case TUrlVerdict::Status:
    case TUrlVerdict::Failed: break;
    // Other verdicts, plain Listed among them, are no problem; problem is then left untouched.
    default: return false;
  }
  problem.Url = facts.Url;
  problem.Target = std::move(target);
  problem.Referrer = facts.Referrer;
  problem.Status = facts.Status;
  problem.Verdict = verdict;
  problem.Failure = facts.Failure;
  return true;
}

int TProblemsModel::rowCount(const QModelIndex& parent) const {
  // A table has no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TProblemsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TProblemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
    return {};
  const TProblem& problem = Rows[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case UrlColumn: return DisplayLine(problem.Url);
    // Status 0 means there is no status to show, so the cell stays blank.
    case StatusColumn: return problem.Status != 0 ? QString::number(problem.Status) : QString();
    case ProblemColumn: return DisplayLine(NotListedReason(problem.Verdict, problem.Target, problem.Failure));
    case ReferrerColumn: return DisplayLine(problem.Referrer);
    default: return {};
  }
}

QVariant TProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case UrlColumn: return QStringLiteral("URL");
    case StatusColumn: return QStringLiteral("Status");
    case ProblemColumn: return QStringLiteral("Problem");
    case ReferrerColumn: return QStringLiteral("Linked from");
    default: return {};
  }
}

void TProblemsModel::UrlSettled(const TUrlFacts& facts) {
  TProblem problem;
  const bool isProblem = ProblemOf(facts, problem);
  const auto known = RowOfUrl.find(facts.Url);
  if (known == RowOfUrl.end()) {
    if (!isProblem) return;
    // The new row's index is the size before the insertion. The map takes its copy of the URL
    // first, because the move below empties problem.
    const int row = static_cast<int>(Rows.size());
    beginInsertRows({}, row, row);
    RowOfUrl.emplace(problem.Url, Rows.size());
    Rows.push_back(std::move(problem));
    endInsertRows();
    return;
  }
  // Copied out because erasing the map entry further down invalidates known.
  const std::size_t row = known->second;
  if (isProblem) {  // told again (a retry): its last facts, the referrer kept
    // Facts told again may lack the referrer, so the old one is moved over before its row is
    // overwritten.
    if (problem.Referrer.empty()) problem.Referrer = std::move(Rows[row].Referrer);
    Rows[row] = std::move(problem);
    emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), ColumnCount - 1));
    return;
  }
  // Fine after all: it leaves the view.
  beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
  RowOfUrl.erase(known);
  Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(row));
  // Rows behind the removed one move up: with row 2 of five gone, 3 and 4 become 2 and 3. This
  // walks the whole map, so a removal costs time in proportion to the rows.
  for (auto& [url, at] : RowOfUrl)
    if (at > row) --at;
  endRemoveRows();
}

void TProblemsModel::Clear() {
  beginResetModel();
  Rows.clear();
  RowOfUrl.clear();
  endResetModel();
}

std::vector<std::string> TProblemsModel::UrlsWithoutReferrer() const {
  std::vector<std::string> urls;
  for (const TProblem& problem : Rows)
    if (problem.Referrer.empty()) urls.push_back(problem.Url);
  return urls;
}

void TProblemsModel::TakeReferrers(const std::vector<std::pair<std::string, std::string>>& found) {
  for (const auto& [url, referrer] : found) {
    const auto known = RowOfUrl.find(url);
    // Skips URLs that have no row (any more) and never replaces a referrer already known.
    if (known == RowOfUrl.end() || referrer.empty() || !Rows[known->second].Referrer.empty()) continue;
    Rows[known->second].Referrer = referrer;
  }
  // One signal covers the whole column instead of one a row. Without rows there would be no valid
  // index to name.
  if (!Rows.empty()) emit dataChanged(index(0, ReferrerColumn), index(rowCount() - 1, ReferrerColumn));
}
