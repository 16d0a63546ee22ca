#pragma once
// TSpinEdit: a whole-number field with arrows that accepts any typed text. A number
// outside the range counts as the nearest bound, anything else as the lower bound; the
// field shows the value it took once editing ends.

#include <QSpinBox>

#include "crawl/CrawlLimits.h"

class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  // Shows the setting's default within its range.
  explicit TSpinEdit(const TSettingRange& range, QWidget* parent = nullptr);

  // The value a text stands for in this field's range.
  int ValueOfText(const QString& text) const;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void fixup(QString& input) const override;
};
