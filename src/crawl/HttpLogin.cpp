/*
 * Decides which URLs may receive a login's credentials, and checks and splits a typed header line
 * before it is used as a request field.
 */
#include "crawl/HttpLogin.h"

#include "crawl/HostRoot.h"
#include "text/AsciiText.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// RFC 9110 token characters, what a field name is made of.
bool IsFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Setting bit 0x20 folds capitals to small letters: 'A' (0x41) becomes 'a' (0x61).
    const bool alnum = (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

bool THttpLogin::SendsCredentialsTo(std::string_view url) const {
  // Without the first test, an unset Origin would match any URL whose HostRootOf result is empty.
  return !Origin.empty() && HostRootOf(url) == Origin;
}

std::string ReadRequestHeader(std::string_view line, THttpHeaderField& field) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return "a header name or value holding CR, LF or NUL is refused";
  const std::size_t colon = line.find(':');
  // The text is not repeated: it may be a secret typed in the wrong place.
  if (colon == std::string_view::npos) return "a header is written 'Name: value'";
  const std::string_view name = Trimmed(line.substr(0, colon));
  if (!IsFieldName(name)) return "\"" + std::string(name) + "\" is no header name";
  if (EqualsAsciiNoCase(name, "Host") || EqualsAsciiNoCase(name, "Content-Length"))
    return std::string(name) + " cannot be set";
  // Written only after every check has passed, so a refused line leaves field untouched. An empty
  // value is accepted.
  field = {std::string(name), std::string(Trimmed(line.substr(colon + 1)))};
  return {};
}
