#include "app/ResultsSorter.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "app/ResultColumns.h"

TResultsSorter::TResultsSorter(QObject* parent) : QObject(parent), Copying(this) {}

TResultsSorter::~TResultsSorter() { Cancel(); }

void TResultsSorter::Cancel() {
  Copying.Cancel();
  StopWorker();
  ++Generation;  // a completion already posted is ignored
  Keys = TKeys();
}

void TResultsSorter::StopWorker() {
  if (!Worker.joinable()) return;
  Cancelled = true;
  Worker.join();
  Cancelled = false;
}

void TResultsSorter::Start(const TResultRows& rows, std::size_t count, const TResultColumn& column,
                           Qt::SortOrder order) {
  Cancel();
  Keys.Text = column.Kind == TColumnKind::Text;
  Keys.Order = order;
  if (Keys.Text) Keys.Starts.reserve(count + 1);
  else Keys.Numbers.reserve(count);
  auto copy = [this, &rows, count, &column, next = std::size_t{0}](const QDeadlineTimer& deadline) mutable {
    for (; next < count; ++next) {
      if ((next & 1023) == 0 && next != 0 && deadline.hasExpired()) return false;
      if (Keys.Text) {
        Keys.Starts.push_back(Keys.Bytes.size());
        Keys.Bytes += column.Text(rows, next);
      } else {
        Keys.Numbers.push_back(column.Number(rows, next).value_or(std::numeric_limits<std::int64_t>::min()));
      }
    }
    if (Keys.Text) Keys.Starts.push_back(Keys.Bytes.size());
    return true;
  };
  Copying.Start(copy, [this] {
    const unsigned generation = Generation;
    Worker = std::thread([this, generation] {
      std::vector<std::uint32_t> order = OrderOf(Keys, Cancelled);
      QMetaObject::invokeMethod(
          this,
          [this, generation, order = std::move(order)]() mutable {
            if (generation != Generation) return;
            Worker.join();
            Keys = TKeys();
            Result = std::move(order);
            emit Finished();
          },
          Qt::QueuedConnection);
    });
  });
}

std::vector<std::uint32_t> TResultsSorter::OrderOf(const TKeys& keys, const std::atomic<bool>& cancelled) {
  const std::size_t count = keys.Text ? keys.Starts.size() - 1 : keys.Numbers.size();
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  const bool ascending = keys.Order == Qt::AscendingOrder;
  if (!keys.Text) {
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return ascending ? keys.Numbers[a] < keys.Numbers[b] : keys.Numbers[b] < keys.Numbers[a];
    });
    return order;
  }
  // The C locale names no language, and its collation is the code points': English is
  // taken then, whose order is the root one.
  const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
  QCollator collator{locale};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<QCollatorSortKey> sortKeys;
  sortKeys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (cancelled) return {};
    const char* text = keys.Bytes.data() + keys.Starts[i];
    const auto size = static_cast<qsizetype>(keys.Starts[i + 1] - keys.Starts[i]);
    sortKeys.push_back(collator.sortKey(QString::fromUtf8(text, size)));
  }
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (cancelled) return false;  // any strict order ends the sort quickly; the result is dropped
    return ascending ? sortKeys[a].compare(sortKeys[b]) < 0 : sortKeys[b].compare(sortKeys[a]) < 0;
  });
  return order;
}
