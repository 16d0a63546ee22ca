#include "discovery/SameSite.h"

#include <string>

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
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

bool EndsWithLabel(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix &&
         text[text.size() - suffix.size() - 1] == '.';
}

}  // namespace

bool IsSameSite(std::string_view startHost, std::string_view host) {
  if (startHost.empty() || host.empty()) return false;
  const std::string start = Lower(startHost);
  const std::string other = Lower(host);
  if (start == other) return true;
  if (IsAddressOrLocal(start) || IsAddressOrLocal(other)) return false;
  const std::string_view startBare = WithoutWww(start);
  if (startBare == WithoutWww(other)) return true;
  if (EndsWithLabel(other, startBare)) return true;
  return other.find('.') != std::string::npos && EndsWithLabel(start, other);
}
