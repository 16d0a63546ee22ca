/*
 * Asks the environment only for what is still empty, so the order of the two file lookups decides
 * which variable wins.
 */
#include "crawl/TrustedCertificates.h"

namespace {
// No reader and an unset variable both give an empty string; a std::string must not be built from
// null.
std::string Variable(const TEnvironmentReader& environment, const char* name) {
  const char* value = environment ? environment(name) : nullptr;
  return value == nullptr ? std::string() : std::string(value);
}
}  // namespace

void TakeTrustedCertificatesFromEnvironment(THttpSettings& http, const TEnvironmentReader& environment) {
  if (http.CaFile.empty()) http.CaFile = Variable(environment, "CURL_CA_BUNDLE");
  if (http.CaFile.empty()) http.CaFile = Variable(environment, "SSL_CERT_FILE");
  if (http.CaPath.empty()) http.CaPath = Variable(environment, "SSL_CERT_DIR");
}
