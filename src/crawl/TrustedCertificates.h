#pragma once
// Where the certificates of the authorities trusted for https come from when the user names
// none: the environment variables that curl reads, so that a private certificate authority
// set up for curl works here too. Certificate checks stay on whatever is named.

#include <functional>
#include <string>

#include "crawl/CrawlEngine.h"

// Reads an environment variable; null when it is not set.
using TEnvironmentReader = std::function<const char*(const char* name)>;

// Fills what http leaves empty: the file from CURL_CA_BUNDLE, else SSL_CERT_FILE; the folder
// from SSL_CERT_DIR. Empty values count as not set.
void TakeTrustedCertificatesFromEnvironment(THttpSettings& http, const TEnvironmentReader& environment);
