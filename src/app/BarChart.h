#pragma once
// A small bar chart drawn with QPainter: a caption, then one bar a value with its label
// below and its count above, scaled to the largest.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

class TBarChart : public QWidget {
 public:
  using TBars = std::vector<std::pair<QString, std::uint64_t>>;

  explicit TBarChart(QWidget* parent = nullptr);
  void SetBars(const QString& caption, TBars bars);
  const TBars& Bars() const { return Shown; }
  QString Caption() const { return Title; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString Title;
  TBars Shown;
};
