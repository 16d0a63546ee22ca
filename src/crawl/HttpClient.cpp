/*
 * Holds what does not depend on a backend: fixed texts for states and failures, the source of
 * request ids, and lookups in the header fields a backend left in LastHeaders. The lookups scan
 * the fields in order and return copies, so their results outlast the next request.
 */
#include "crawl/HttpClient.h"

#include "text/AsciiText.h"

const char* HttpStateName(THttpState state) {
  switch (state) {
    case THttpState::httpReady: return "httpReady";
    case THttpState::httpNotConnected: return "httpNotConnected";
    case THttpState::httpWaitingHeader: return "httpWaitingHeader";
    case THttpState::httpWaitingBody: return "httpWaitingBody";
    case THttpState::httpBodyReceived: return "httpBodyReceived";
    case THttpState::httpClosing: return "httpClosing";
    case THttpState::httpAborting: return "httpAborting";
  }
  // Reached only by a value outside the enumeration. The switch has no default, which lets a
  // compiler warn when a new state has no name.
  return "httpReady";
}

std::uint64_t THttpClient::NextRequestId() {
  static std::uint64_t last = 0;  // shared by all clients; only touched on the owner's thread
  // Incremented before it is returned, so the first id is 1 and 0 never names a request.
  return ++last;
}

const char* HttpFailureText(THttpFailure failure) {
  switch (failure) {
    case THttpFailure::None: return "no failure";
    case THttpFailure::Aborted: return "aborted";
    case THttpFailure::InvalidUrl: return "not an http or https URL";
    case THttpFailure::BadProxy: return "the proxy setting cannot be used";
    case THttpFailure::HostNotFound: return "host not found";
    case THttpFailure::Refused: return "connection refused";
    case THttpFailure::TimedOut: return "timed out";
    case THttpFailure::Tls: return "TLS handshake or certificate failed";
    case THttpFailure::Reset: return "connection reset";
    case THttpFailure::Truncated: return "body cut short";
    case THttpFailure::ProxyAuth: return "the proxy refused the credentials (407)";
    case THttpFailure::HeaderTooLarge: return "response header too large";
    case THttpFailure::RedirectRefused: return "redirect refused";
    case THttpFailure::TooManyRedirects: return "too many redirects";
    case THttpFailure::Other: return "network error";
  }
  return "network error";
}

std::vector<std::string> THttpClient::ResponseHeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const THttpHeaderField& field : LastHeaders) {
    // Letter case is ignored: "retry-after" finds a field sent as "Retry-After". Repeated fields
    // each add an entry.
    if (EqualsAsciiNoCase(field.first, name)) values.push_back(field.second);
  }
  return values;
}

std::string THttpClient::ResponseHeader(std::string_view name) const {
  for (const THttpHeaderField& field : LastHeaders) {
    if (EqualsAsciiNoCase(field.first, name)) return field.second;
  }
  // A missing field and one sent with an empty value look the same here; ResponseHeaderValues
  // tells them apart by an empty list against one empty string.
  return {};
}
