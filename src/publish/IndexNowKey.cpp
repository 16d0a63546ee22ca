/*
 * Checks a key and an endpoint before they are used, and builds or masks texts that hold the key.
 * The two checks return an empty string for a good value and otherwise a message for the user.
 */
#include "publish/IndexNowKey.h"

#include "crawl/StartingUrl.h"
#include "discovery/UrlParts.h"
#include "text/AsciiText.h"

namespace {

bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsLoopbackHost(const std::string& given) {
  const std::string host = LowerAscii(given);
  return host == "localhost" || host == "[::1]" || host == "::1" || host.starts_with("127.");
}

}  // namespace

// The length is judged first; then the first bad character is named by its position from 1, so
// "abcd_efgh" is refused at character 5.
std::string IndexNowKeyProblem(std::string_view key) {
  if (key.size() < IndexNowKeyMinLength || key.size() > IndexNowKeyMaxLength)
    return "the IndexNow key must be " + std::to_string(IndexNowKeyMinLength) + " to " +
           std::to_string(IndexNowKeyMaxLength) + " characters long (it has " + std::to_string(key.size()) + ")";
  for (std::size_t i = 0; i < key.size(); ++i)
    if (!IsKeyCharacter(key[i]))
      return "the IndexNow key may hold only letters a-z and A-Z, digits and \"-\" (character " +
             std::to_string(i + 1) + " is none of them)";
  return {};
}

std::string DefaultKeyLocation(std::string_view origin, std::string_view key) {
  std::string location(origin);
  // An origin with or without its last "/" gives the same location.
  if (location.empty() || location.back() != '/') location += '/';
  return location.append(key).append(".txt");
}

std::string WithoutKey(std::string text, std::string_view key) {
  // An empty key is found at every position, so the loop below would insert masks without end.
  if (key.empty()) return text;
  constexpr std::string_view Mask = "<KEY>";
  // The search resumes behind the mask, so a key that occurs in "<KEY>" itself is not replaced
  // again and again.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + Mask.size()))
    text.replace(at, key.size(), Mask);
  return text;
}

std::string IndexNowEndpointProblem(std::string_view endpoint) {
  const TStartingUrlCheck check = CheckSitemapUrl(endpoint);
  if (!check.Usable()) return "the IndexNow endpoint must be an https URL";
  const UrlParts parts = SplitUrl(check.Url);
  if (EqualsLowerAscii(parts.Protocol, "https")) return {};
  if (IsLoopbackHost(parts.Host)) return {};
  return "the IndexNow endpoint must be an https URL (http only on this machine): the key would travel unencrypted";
}
