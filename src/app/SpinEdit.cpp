#include "app/SpinEdit.h"

#include <algorithm>

TSpinEdit::TSpinEdit(const TSettingRange& range, QWidget* parent) : QSpinBox(parent) {
  setRange(range.Min, range.Max);
  setValue(range.Default);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setKeyboardTracking(true);
}

int TSpinEdit::ValueOfText(const QString& text) const {
  const QString trimmed = text.trimmed();
  bool isNumber = false;
  const qlonglong number = trimmed.toLongLong(&isNumber);
  if (!isNumber) {
    // Digits too many for a number are still a number far above the range.
    const bool allDigits = !trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
      return c.isDigit();
    });
    return allDigits ? maximum() : minimum();
  }
  return static_cast<int>(std::clamp<qlonglong>(number, minimum(), maximum()));
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  // Every text is taken; ValueOfText decides what it means. A very long text is refused
  // so a paste of a whole page cannot slow the field down.
  return input.size() <= 64 ? QValidator::Acceptable : QValidator::Invalid;
}

int TSpinEdit::valueFromText(const QString& text) const { return ValueOfText(text); }

void TSpinEdit::fixup(QString& input) const { input = textFromValue(ValueOfText(input)); }
