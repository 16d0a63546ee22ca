/*
 * Compiles lists of regular expressions once into a scope that is constant after Make returns,
 * then sorts URLs by them. Make stops at the first pattern that fails and discards the half-built
 * scope. Test and IsLogoutUrl share one logout expression, and both apply it to the path alone.
 */
#include "discovery/UrlScope.h"

#include <re2/re2.h>

namespace {

std::unique_ptr<re2::RE2> Compiled(const std::string& pattern, std::string& problem) {
  re2::RE2::Options options;
  // RE2 would otherwise log a bad pattern itself; here the error goes back through problem.
  options.set_log_errors(false);
  auto compiled = std::make_unique<re2::RE2>(pattern, options);
  if (compiled->ok()) return compiled;
  problem = compiled->error();
  return nullptr;
}

const re2::RE2& LogoutPattern() {
  static const re2::RE2 pattern("(?i)logout|log-out|signout|sign-out|logoff");
  return pattern;
}

// The path of a URL in normal form ("scheme://host/path?query"): from the "/" after the
// host up to the query.
std::string_view PathOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t path = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (path == std::string_view::npos) return {};
  const std::string_view rest = url.substr(path);
  return rest.substr(0, rest.find('?'));
}

// An empty list matches nothing, so Test must check for empty includes itself.
bool MatchesAny(const std::vector<std::unique_ptr<re2::RE2>>& patterns, std::string_view url) {
  for (const auto& pattern : patterns) {
    if (re2::RE2::PartialMatch(url, *pattern)) return true;
  }
  return false;
}

}  // namespace

// Defined here because destroying the unique_ptr members needs the complete RE2 type, which the
// header only declares.
TUrlScope::~TUrlScope() = default;

std::shared_ptr<const TUrlScope> TUrlScope::Make(const std::vector<std::string>& includes,
                                                 const std::vector<std::string>& excludes, bool skipLogout,
                                                 std::string& problem) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<TUrlScope> scope(new TUrlScope);
  const auto compileAll = [&problem](const std::vector<std::string>& patterns, const char* option,
                                     std::vector<std::unique_ptr<re2::RE2>>& into) {
    for (const std::string& pattern : patterns) {
      std::string message;
      std::unique_ptr<re2::RE2> compiled = Compiled(pattern, message);
      if (!compiled) {
        // A pattern may be huge: only its start is shown.
        constexpr std::size_t Shown = 80;
        problem = std::string(option) + ": the pattern \"" + pattern.substr(0, Shown) +
                  (pattern.size() > Shown ? "..." : "") + "\" does not compile: " + message;
        return false;
      }
      into.push_back(std::move(compiled));
    }
    return true;
  };
  if (!compileAll(includes, "--include", scope->Includes) || !compileAll(excludes, "--exclude", scope->Excludes))
    return nullptr;
  // An RE2 cannot be copied, so the scope compiles its own from the same text and options.
  if (skipLogout) scope->Logout = std::make_unique<re2::RE2>(LogoutPattern().pattern(), LogoutPattern().options());
  return scope;
}

bool TUrlScope::MatchesInclude(std::string_view url) const { return MatchesAny(Includes, url); }

TUrlScope::TVerdict TUrlScope::Test(std::string_view url) const {
  const bool included = MatchesInclude(url);
  if (!Includes.empty() && !included) return TVerdict::Out;
  if (MatchesAny(Excludes, url)) return TVerdict::Out;
  // With no includes, included is false and this test still applies. With the include "logout",
  // "/logout" is In, unless an exclude has already ruled it Out.
  if (Logout && !included && re2::RE2::PartialMatch(PathOf(url), *Logout)) return TVerdict::Logout;
  return TVerdict::In;
}

bool IsLogoutUrl(std::string_view url) { return re2::RE2::PartialMatch(PathOf(url), LogoutPattern()); }
