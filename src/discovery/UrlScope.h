#pragma once
// TUrlScope: the pages a webmaster keeps in or out of a crawl by pattern. Patterns are RE2
// (linear time, so no pattern can hang the crawl), matched anywhere in a URL's normal form.
// A URL is in scope when it matches one of the include patterns (or there are none) and
// none of the exclude patterns. A crawl with a login also leaves links to logging out
// alone, unless an include pattern names them, so that it does not end its own session.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

class TUrlScope {
 public:
  enum class TVerdict { In, Out, Logout };

  // The scope of these patterns; null and problem set (the pattern and RE2's message) when
  // one of them does not compile.
  static std::shared_ptr<const TUrlScope> Make(const std::vector<std::string>& includes,
                                               const std::vector<std::string>& excludes, bool skipLogout,
                                               std::string& problem);
  ~TUrlScope();
  TUrlScope(const TUrlScope&) = delete;
  TUrlScope& operator=(const TUrlScope&) = delete;

  // url in normal form. Safe on several threads at once.
  TVerdict Test(std::string_view url) const;

 private:
  TUrlScope() = default;
  bool MatchesInclude(std::string_view url) const;

  std::vector<std::unique_ptr<re2::RE2>> Includes, Excludes;
  std::unique_ptr<re2::RE2> Logout;  // null: logout links are followed
};

// Whether the path of url (normal form) names logging out: "logout", "log-out", "signout",
// "sign-out" or "logoff", letter case ignored.
bool IsLogoutUrl(std::string_view url);
