/*
 * Stores a caption and labelled counts, then draws them as bars. SetBars replaces both and
 * schedules a repaint through update(), and paintEvent works the layout out afresh from the
 * widget's size and font. No geometry is kept between paints.
 */
#include "app/BarChart.h"

#include <QPainter>
#include <algorithm>

TBarChart::TBarChart(QWidget* parent) : QWidget(parent) { setMinimumSize(160, 120); }

void TBarChart::SetBars(const QString& caption, TBars bars) {
  Title = caption;
  Shown = std::move(bars);
  update();
}

void TBarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(6, 4, width() - 12, line), Qt::AlignLeft | Qt::AlignVCenter, Title);
  if (Shown.empty()) {
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No pages yet"));
    return;
  }
  // Two text lines are kept above the plot, for the caption and the tallest bar's count, and one
  // below for labels. With a 14 pixel line, a height of 120 leaves 64.
  const QRect plot(6, 8 + 2 * line, width() - 12, height() - 14 - 3 * line);
  if (plot.width() <= 0 || plot.height() <= 0) return;
  // Starting at 1 keeps the division below defined when all counts are zero.
  std::uint64_t largest = 1;
  for (const auto& bar : Shown) largest = std::max(largest, bar.second);
  const int slot = std::max(1, plot.width() / static_cast<int>(Shown.size()));
  const QColor fill(0, 70, 213);
  for (std::size_t k = 0; k < Shown.size(); ++k) {
    const int x = plot.left() + static_cast<int>(k) * slot;
    // With a plot height of 64 and a largest count of 40, a count of 10 gets 16 pixels.
    const int barHeight = static_cast<int>(static_cast<double>(plot.height()) * static_cast<double>(Shown[k].second) /
                                           static_cast<double>(largest));
    const QRect bar(x + slot / 6, plot.bottom() - barHeight + 1, std::max(1, slot - slot / 3), barHeight);
    painter.fillRect(bar, fill);
    const QRect label(x, plot.bottom() + 2, slot, line);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, Shown[k].first);
    const QRect count(x - slot / 2, bar.top() - line - 1, 2 * slot, line);
    painter.drawText(count, Qt::AlignHCenter | Qt::AlignBottom, QString::number(Shown[k].second));
  }
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
}
