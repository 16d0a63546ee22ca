/*
 * Compares two host names in lower case, from plain equality to the looser matches. Addresses and
 * localhost leave right after the equality test, because a shared ending of digits and dots does
 * not make two addresses related.
 */
#include "discovery/SameSite.h"

#include <algorithm>
#include <string>

namespace {

// s in lower case: s itself when it has no upper-case letter (hosts in normal form), else
// a lower-case copy in buffer.
std::string_view Lower(std::string_view s, std::string& buffer) {
  const auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (std::none_of(s.begin(), s.end(), isUpper)) return s;
  buffer.assign(s);
  for (char& c : buffer) {
    if (isUpper(c)) c = static_cast<char>(c + 32);
  }
  return buffer;
}

bool IsAddressOrLocal(std::string_view host) {
  if (host == "localhost" || (!host.empty() && host.front() == '[')) return true;
  for (char c : host) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

std::string_view WithoutWww(std::string_view host) {
  return host.substr(0, 4) == "www." && host.size() > 4 ? host.substr(4) : host;
}

// The strict size test guarantees a byte before the suffix: for "example.com", "shop.example.com"
// has the dot at index 4, while "myexample.com" has "y" at index 1 and fails.
bool EndsWithLabel(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix &&
         text[text.size() - suffix.size() - 1] == '.';
}

}  // namespace

bool IsSameSite(std::string_view startHost, std::string_view host) {
  if (startHost.empty() || host.empty()) return false;
  // The views below may point into these buffers, so both must live until the return.
  std::string startBuffer, otherBuffer;
  const std::string_view start = Lower(startHost, startBuffer);
  const std::string_view other = Lower(host, otherBuffer);
  if (start == other) return true;
  if (IsAddressOrLocal(start) || IsAddressOrLocal(other)) return false;
  const std::string_view startBare = WithoutWww(start);
  if (startBare == WithoutWww(other)) return true;
  if (EndsWithLabel(other, startBare)) return true;
  return other.find('.') != std::string_view::npos && EndsWithLabel(start, other);
}
