#pragma once
// TLoginGroup: the Settings tab's "Login" group: a user and password for HTTP Basic or
// Digest authentication, a Netscape cookie file and extra header fields, for a site behind
// a login. The password field (object name "EditLoginPassword") is never saved with the
// window's settings and is emptied when the window closes.

#include <QGroupBox>
#include <string>

#include "crawl/CrawlEngine.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TLoginGroup : public QGroupBox {
 public:
  static constexpr int Height = 44;
  explicit TLoginGroup(QWidget* parent);

  // Fills the login of http (none when every field is empty) and whether logout links are
  // skipped; what the user is told when a field cannot be used (empty: all usable), and in
  // notes what was skipped of the cookie file.
  std::string TakeInto(THttpSettings& http, TCrawlSettings& crawl, std::string& notes) const;
  // The password is not kept after the window closes.
  void ForgetPassword();

  QLineEdit* UserEdit = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QLineEdit* CookieFileEdit = nullptr;
  QPushButton* CookieFileButton = nullptr;
  QPlainTextEdit* HeadersEdit = nullptr;  // one "Name: value" a line

 private:
  void ChooseCookieFile();
};
