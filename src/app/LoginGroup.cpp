/*
 * Builds a row of login fields at fixed positions and turns their text into crawl settings.
 * TakeInto gathers user, password, headers and cookies in a fresh THttpLogin and hands it to the
 * HTTP settings only once each field has been read. A field that cannot be used ends it early with
 * a message, before http, crawl or notes are changed.
 */
#include "app/LoginGroup.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <ctime>
#include <memory>

#include "app/DisplayText.h"
#include "crawl/HttpLogin.h"

namespace {

// Returns the control with its own type, so that creating, naming and placing it fit in one
// assignment.
template <class TControl>
TControl* Placed(TControl* control, const char* name, const QRect& geometry) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// One row, so that the tab control grows as little as it can: the fields name themselves
// while empty, and their tooltips say the rest.
TLoginGroup::TLoginGroup(QWidget* parent) : QGroupBox("Login", parent) {
  setObjectName("GroupBoxLogin");
  const auto field = [](QWidget* edit, const QString& name, const QString& tip) {
    edit->setAccessibleName(name);
    edit->setToolTip(tip);
  };
  UserEdit = Placed(new QLineEdit(this), "EditLoginUser", {12, 16, 110, 22});
  UserEdit->setPlaceholderText("User");
  field(UserEdit, "User", "HTTP Basic or Digest authentication, sent to the starting URL's address only");
  PasswordEdit = Placed(new QLineEdit(this), "EditLoginPassword", {128, 16, 100, 22});
  PasswordEdit->setPlaceholderText("Password");
  PasswordEdit->setEchoMode(QLineEdit::Password);
  field(PasswordEdit, "Password", "Never saved; forgotten when the window closes");
  CookieFileEdit = Placed(new QLineEdit(this), "EditCookieFile", {234, 16, 104, 22});
  CookieFileEdit->setPlaceholderText("Cookie file");
  field(CookieFileEdit, "Cookie file",
        "A Netscape cookie file (as browsers' export add-ons, curl and wget write it); never written");
  CookieFileButton = Placed(new QPushButton("Cookie &jar...", this), "ButtonCookieFile", {342, 16, 90, 22});
  CookieFileButton->setToolTip("Choose the cookie file");
  connect(CookieFileButton, &QPushButton::clicked, this, [this] { ChooseCookieFile(); });
  HeadersEdit = Placed(new QPlainTextEdit(this), "MemoLoginHeaders", {438, 16, 208, 22});
  HeadersEdit->setPlaceholderText("Extra headers");
  HeadersEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  field(HeadersEdit, "Extra headers", "One 'Name: value' a line, sent to the starting URL's address only");
}

void TLoginGroup::ChooseCookieFile() {
  // Non-native, as the window's other dialogs, so that tests can drive it.
  const QString chosen = QFileDialog::getOpenFileName(this, "Cookie file", CookieFileEdit->text(), {}, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
  // A cancelled dialog returns an empty string; the path already in the field then stays.
  if (!chosen.isEmpty()) CookieFileEdit->setText(chosen);
}

void TLoginGroup::ForgetPassword() { PasswordEdit->clear(); }

std::string TLoginGroup::TakeInto(THttpSettings& http, TCrawlSettings& crawl, std::string& notes) const {
  auto login = std::make_shared<THttpLogin>();
  // The user name is trimmed, the password below is not, since spaces may belong to it. A password
  // without a user is ignored.
  login->User = UserBytes(UserEdit->text().trimmed());
  if (!login->User.empty()) login->Password = UserBytes(PasswordEdit->text());
  for (const QString& line : HeadersEdit->toPlainText().split('\n')) {
    // An empty field still splits into one empty line, so blank lines must be skipped rather than
    // read as headers.
    if (line.trimmed().isEmpty()) continue;
    THttpHeaderField field;
    // The first line that cannot be read ends the whole call; the headers before it are dropped
    // with the local login.
    if (std::string problem = ReadRequestHeader(UserBytes(line), field); !problem.empty())
      return "The extra header cannot be used: " + problem + ".";
    login->Headers.push_back(std::move(field));
  }
  const std::string cookieFile = UserBytes(CookieFileEdit->text().trimmed());
  if (!cookieFile.empty()) {
    // The current time is passed in for the count of expired cookies reported below.
    const TCookieFileRead read = TCookieJar::ReadFile(cookieFile, static_cast<std::int64_t>(std::time(nullptr)));
    // The first four characters of Problem give way to "The ", so Problem must have at least four;
    // substr throws on a shorter one.
    if (!read.Jar) return "The " + read.Problem.substr(4) + ".";
    login->Cookies = read.Jar;
    if (read.BadLines != 0) notes += Counted(read.BadLines, "line", "lines") + " of the cookie file skipped. ";
    if (read.Expired != 0) notes += Counted(read.Expired, "cookie has", "cookies have") + " expired. ";
    if (read.PublicSuffix != 0) notes += Counted(read.PublicSuffix, "cookie", "cookies") + " for a public suffix refused. ";
  }
  // Set on each successful call, to false as well, so a choice from an earlier crawl does not
  // linger. It must come before the move below, which empties login.
  crawl.SkipLogoutLinks = login->KeepsSession();
  // With nothing to send, http.Login is left as the caller passed it, not cleared.
  if (login->KeepsSession() || !login->Headers.empty()) http.Login = std::move(login);
  return {};
}
