#pragma once
// Makes the pool's HTTP clients. The backend is chosen by the environment variable
// VARNHOLT_HTTP_BACKEND: "curl" for libcurl's multi interface, anything else (or unset)
// for QNetworkAccessManager.
#include <memory>

#include "crawl/HttpClient.h"

std::unique_ptr<THttpClient> MakeHttpClient();

// At most this many connections to one site over the whole pool (the backends that share
// one connection pool honour it; one manager per client opens one connection per client).
void SetHttpConnectionLimit(int count);
