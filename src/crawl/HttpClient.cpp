#include "crawl/HttpClient.h"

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
  return "httpReady";
}

std::uint64_t THttpClient::NextRequestId() {
  static std::uint64_t last = 0;  // shared by all clients; only touched on the owner's thread
  return ++last;
}
