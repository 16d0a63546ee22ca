#include "app/ResultsSorter.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <limits>
#include <numeric>
#include <thread>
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

void TResultsSorter::Start(TListRows list, std::size_t count, const TResultColumn& column, Qt::SortOrder order) {
  Cancel();
  Keys.Text = column.Kind == TColumnKind::Text;
  Keys.Order = order;
  if (Keys.Text) Keys.Starts.reserve(count + 1);
  else Keys.Numbers.reserve(count);
  auto copy = [this, list, count, &column, next = std::size_t{0},
               scratch = std::string()](const QDeadlineTimer& deadline) mutable {
    for (; next < count; ++next) {
      if ((next & 1023) == 0 && next != 0 && deadline.hasExpired()) return false;
      if (Keys.Text) {
        Keys.Starts.push_back(Keys.Bytes.size());
        Keys.Bytes += column.Text(list, next, scratch);
      } else {
        Keys.Numbers.push_back(column.Number(list, next).value_or(std::numeric_limits<std::int64_t>::min()));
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

namespace {

// Up to four threads: a million natural keys take seconds on one.
std::size_t SortThreads(std::size_t count) {
  const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(count / 50000, 1, std::min<std::size_t>(4, cores - 1));
}

// Runs part(k, begin, end) for each of `parts` even parts of [0, count), each on a thread.
template <class TPart>
void InParts(std::size_t count, std::size_t parts, const TPart& part) {
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < parts; ++k) {
    const std::size_t begin = count * k / parts, end = count * (k + 1) / parts;
    if (k + 1 == parts) part(k, begin, end);
    else threads.emplace_back([&part, k, begin, end] { part(k, begin, end); });
  }
  for (std::thread& thread : threads) thread.join();
}

// Sorts order stably with less: each part on a thread of its own, then merged pairwise.
template <class TLess>
void StableSortInParts(std::vector<std::uint32_t>& order, std::size_t parts, const TLess& less) {
  const std::size_t count = order.size();
  InParts(count, parts, [&](std::size_t, std::size_t begin, std::size_t end) {
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end), less);
  });
  // The earlier part wins ties in a merge, so equal keys keep their arrival order.
  for (std::size_t width = 1; width < parts; width *= 2) {
    for (std::size_t k = 0; k + width < parts; k += 2 * width) {
      const auto at = [&](std::size_t part) {
        return order.begin() + static_cast<std::ptrdiff_t>(count * std::min(part, parts) / parts);
      };
      std::inplace_merge(at(k), at(k + width), at(k + 2 * width), less);
    }
  }
}

}  // namespace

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
  const std::size_t parts = SortThreads(count);
  // Each thread makes its own collator: a QCollator sets itself up on first use.
  std::vector<std::vector<QCollatorSortKey>> partKeys(parts);
  InParts(count, parts, [&](std::size_t k, std::size_t begin, std::size_t end) {
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    partKeys[k].reserve(end - begin);
    for (std::size_t i = begin; i < end && !cancelled; ++i) {
      const char* text = keys.Bytes.data() + keys.Starts[i];
      const auto size = static_cast<qsizetype>(keys.Starts[i + 1] - keys.Starts[i]);
      partKeys[k].push_back(collator.sortKey(QString::fromUtf8(text, size)));
    }
  });
  if (cancelled) return {};
  std::vector<const QCollatorSortKey*> sortKeys;
  sortKeys.reserve(count);
  for (const auto& part : partKeys)
    for (const QCollatorSortKey& key : part) sortKeys.push_back(&key);
  StableSortInParts(order, parts, [&](std::uint32_t a, std::uint32_t b) {
    if (cancelled) return false;  // any strict order ends the sort quickly; the result is dropped
    return ascending ? sortKeys[a]->compare(*sortKeys[b]) < 0 : sortKeys[b]->compare(*sortKeys[a]) < 0;
  });
  return order;
}
