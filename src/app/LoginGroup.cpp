#include "app/LoginGroup.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <ctime>
#include <memory>

#include "app/DisplayText.h"
#include "crawl/HttpLogin.h"

namespace {

template <class TControl>
TControl* Placed(TControl* control, const char* name, const QRect& geometry) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

void Caption(QWidget* parent, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->move(x, y);
  label->adjustSize();
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

TLoginGroup::TLoginGroup(QWidget* parent) : QGroupBox("Login", parent) {
  setObjectName("GroupBoxLogin");
  Caption(this, "User:", 12, 22);
  UserEdit = Placed(new QLineEdit(this), "EditLoginUser", {56, 18, 140, 22});
  Caption(this, "Password:", 208, 22);
  PasswordEdit = Placed(new QLineEdit(this), "EditLoginPassword", {276, 18, 120, 22});
  PasswordEdit->setEchoMode(QLineEdit::Password);
  Caption(this, "Cookie file:", 408, 22);
  CookieFileEdit = Placed(new QLineEdit(this), "EditCookieFile", {484, 18, 132, 22});
  CookieFileEdit->setToolTip("A Netscape cookie file (as browsers' export add-ons, curl and wget write it); never written");
  CookieFileButton = Placed(new QPushButton("...", this), "ButtonCookieFile", {620, 18, 26, 22});
  connect(CookieFileButton, &QPushButton::clicked, this, [this] { ChooseCookieFile(); });
  Caption(this, "Extra headers:", 12, 50);
  HeadersEdit = Placed(new QPlainTextEdit(this), "MemoLoginHeaders", {110, 46, 536, 30});
  HeadersEdit->setToolTip("One 'Name: value' a line, sent to the starting URL's address only");
  UserEdit->setToolTip("HTTP Basic or Digest authentication, sent to the starting URL's address only");
}

void TLoginGroup::ChooseCookieFile() {
  // Non-native, as the window's other dialogs, so that tests can drive it.
  const QString chosen = QFileDialog::getOpenFileName(this, "Cookie file", CookieFileEdit->text(), {}, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
  if (!chosen.isEmpty()) CookieFileEdit->setText(chosen);
}

void TLoginGroup::ForgetPassword() { PasswordEdit->clear(); }

std::string TLoginGroup::TakeInto(THttpSettings& http, TCrawlSettings& crawl, std::string& notes) const {
  auto login = std::make_shared<THttpLogin>();
  login->User = UserBytes(UserEdit->text().trimmed());
  if (!login->User.empty()) login->Password = UserBytes(PasswordEdit->text());
  for (const QString& line : HeadersEdit->toPlainText().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    THttpHeaderField field;
    if (std::string problem = ReadRequestHeader(UserBytes(line), field); !problem.empty())
      return "The extra header cannot be used: " + problem + ".";
    login->Headers.push_back(std::move(field));
  }
  const std::string cookieFile = UserBytes(CookieFileEdit->text().trimmed());
  if (!cookieFile.empty()) {
    const TCookieFileRead read = TCookieJar::ReadFile(cookieFile, static_cast<std::int64_t>(std::time(nullptr)));
    if (!read.Jar) return "The " + read.Problem.substr(4) + ".";
    login->Cookies = read.Jar;
    if (read.BadLines != 0) notes += Counted(read.BadLines, "line", "lines") + " of the cookie file skipped. ";
    if (read.Expired != 0) notes += Counted(read.Expired, "cookie has", "cookies have") + " expired. ";
    if (read.PublicSuffix != 0) notes += Counted(read.PublicSuffix, "cookie", "cookies") + " for a public suffix refused. ";
  }
  crawl.SkipLogoutLinks = login->KeepsSession();
  if (login->KeepsSession() || !login->Headers.empty()) http.Login = std::move(login);
  return {};
}
