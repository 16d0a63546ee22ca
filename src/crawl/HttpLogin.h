#pragma once
// THttpLogin: what a crawl of a site behind a login sends: a user and password for HTTP
// Basic or Digest authentication and extra header fields, both only to the starting URL's
// origin (also across redirects: never to another origin), and the cookies of a cookie
// file wherever each cookie's own rules allow. The password lives only here, in memory:
// it is never logged, stored or shown.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CookieJar.h"
#include "crawl/HttpClient.h"

struct THttpLogin {
  std::string Origin;  // "scheme://host[:port]/" (HostRoot.h) of the starting URL
  std::string User;    // empty: no authentication
  std::string Password;
  std::vector<THttpHeaderField> Headers;
  std::shared_ptr<const TCookieJar> Cookies;  // null: no cookie file

  // Whether the user, the password and the header fields go to url (normal form).
  bool SendsCredentialsTo(std::string_view url) const;
  // A crawl with cookies or a user does not follow links that would log it out.
  bool KeepsSession() const { return !User.empty() || Cookies != nullptr; }
};

// Reads "Name: value" as typed for --header or the window's field into field; empty when
// it is usable, otherwise why not. Refused: no name, a name or value holding CR, LF or
// NUL, and the fields the transfer itself must set (Host, Content-Length).
std::string ReadRequestHeader(std::string_view line, THttpHeaderField& field);
