#pragma once
// TForm4: the About window. Borderless, black, exactly as large as its picture, with the
// product name, the version and a link to the maker's web site.

#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;

class TForm4 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;      // product name
  QLabel* Label2 = nullptr;      // version
  TLinkLabel* Label3 = nullptr;  // the maker's web site
  QPushButton* Button1 = nullptr;  // "Close"

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Label3Click();
};
