#pragma once
// TResultsSorter: orders the results list by one column without holding up the window. The
// column's keys are copied from the rows in slices on the window's thread (the engine's rows
// change only there), then ordered on a thread of the sorter's own, which touches nothing
// but that copy. Text sorts in natural order as the user's locale has it (QCollator with
// numeric mode, case and accents folded: "Page 2" before "Page 10"); ties keep the rows'
// arrival order, both ways.

#include <QObject>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/ResultColumns.h"
#include "app/SlicedWork.h"
#include "output/ResultRows.h"

class TResultsSorter : public QObject {
  Q_OBJECT

 public:
  explicit TResultsSorter(QObject* parent = nullptr);
  ~TResultsSorter() override;

  // Starts ordering rows [0, count) of rows by column; replaces a sort under way. rows must
  // stay as they are up to count until Finished or Cancel.
  void Start(TListRows list, std::size_t count, const TResultColumn& column, Qt::SortOrder order);
  void Cancel();
  bool Running() const { return Copying.Running() || Worker.joinable(); }
  // The order Finished announced: indexes of the rows in arrival order.
  std::vector<std::uint32_t> TakeOrder() { return std::move(Result); }

 signals:
  void Finished();

 private:
  struct TKeys {
    bool Text = true;
    Qt::SortOrder Order = Qt::AscendingOrder;
    std::string Bytes;                 // text keys, one after another
    std::vector<std::size_t> Starts;   // where each text key starts, and the end
    std::vector<std::int64_t> Numbers; // number keys; rows without one hold the smallest value
  };
  static std::vector<std::uint32_t> OrderOf(const TKeys& keys, const std::atomic<bool>& cancelled);
  void StopWorker();

  TSlicedWork Copying;
  TKeys Keys;
  std::thread Worker;
  std::atomic<bool> Cancelled{false};
  unsigned Generation = 0;
  std::vector<std::uint32_t> Result;
};
