#pragma once
// TStatusBar: the bar along the bottom edge of the main window with three text panels.
// Panels 1 and 2 keep their widths; panel 0 takes what the window gives it. A text wider
// than its panel ends in "…" (the whole text is the panel's hint and PanelText).

#include <QFrame>
#include <array>

class QLabel;

class TStatusBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int PanelCount = 3;

  explicit TStatusBar(QWidget* parent = nullptr);

  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;
  int PanelWidth(int panel) const;
  void SetPanelWidth(int panel, int width);
  QLabel* Panel(int panel) const { return Panels.at(static_cast<std::size_t>(panel)); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlacePanels();
  void ShowPanelText(int panel);

  std::array<QLabel*, PanelCount> Panels{};
  std::array<QString, PanelCount> Texts{};
  std::array<int, PanelCount> Widths{465, 100, 150};
};
