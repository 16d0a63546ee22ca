/*
 * Chooses the backend anew for each client, while the connection limit goes to the curl backend
 * alone.
 */
#include "crawl/HttpClientFactory.h"

#include <cstdlib>
#include <cstring>

#include "crawl/CurlHttpCli.h"
#include "crawl/CurlMulti.h"
#include "crawl/QtHttpClient.h"

namespace {

bool CurlChosen() {
  const char* backend = std::getenv("VARNHOLT_HTTP_BACKEND");
  // The comparison is exact, so "Curl" selects the Qt client.
  return backend != nullptr && std::strcmp(backend, "curl") == 0;
}

}  // namespace

std::unique_ptr<THttpClient> MakeHttpClient() {
  if (CurlChosen()) return std::make_unique<TCurlHttpCli>();
  return std::make_unique<TQtHttpClient>();
}

void SetHttpConnectionLimit(int count) { TCurlMulti::SetMaxHostConnections(count); }
