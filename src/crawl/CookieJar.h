#pragma once
// TCookieJar: the cookies of a Netscape cookie file (what browsers' export add-ons, curl and
// wget write), read once and never written. Each cookie goes only to the requests its
// domain, path, secure flag and expiry allow (RFC 6265, 5.1.3, 5.1.4, 5.4); cookies the
// site sets are not kept. A line that cannot be read is skipped and counted, never shown:
// it may hold a session's secret.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TCookie {
  std::string Domain;        // lower case, without a leading dot
  bool Subdomains = false;   // also sent to the domain's subdomains
  std::string Path = "/";
  bool Secure = false;       // only over https
  std::int64_t Expires = 0;  // seconds since 1970; 0: a session cookie (kept for the crawl)
  std::string Name, Value;
};

class TCookieJar;

// What reading a cookie file found.
struct TCookieFileRead {
  std::shared_ptr<const TCookieJar> Jar;  // null when the file could not be read at all
  std::string Problem;                    // why not
  std::size_t Cookies = 0;                // kept
  std::size_t BadLines = 0;               // skipped: not seven fields, bad flags, names or values
  std::size_t Expired = 0;                // skipped: expired already
  std::size_t PublicSuffix = 0;           // refused: for a whole public suffix ("com", "co.uk")
  std::size_t FirstBadLine = 0;           // its number (1-based), 0: none
};

class TCookieJar {
 public:
  // The longest line read as a cookie; a longer one is a bad line.
  static constexpr std::size_t MaxLineBytes = 8192;

  explicit TCookieJar(std::vector<TCookie> cookies);

  // Reads the file at path; now: the time expiry is measured against.
  static TCookieFileRead ReadFile(const std::string& path, std::int64_t now);
  // The same from the file's text (for tests and the window's preview).
  static TCookieFileRead ReadText(std::string_view text, std::int64_t now);

  // The Cookie header's value for a request of url (normal form) at now; empty: none. The
  // cookies with longer paths come first.
  std::string HeaderFor(std::string_view url, std::int64_t now) const;
  std::size_t Size() const { return Cookies.size(); }

 private:
  std::vector<TCookie> Cookies;
};
