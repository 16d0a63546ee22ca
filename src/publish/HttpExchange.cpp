/*
 * Runs one blocking libcurl transfer and turns its outcome into an answer. ExchangeHttp sets up a
 * handle, lets ApplyProxy choose between a proxy and a direct connection, and gives libcurl a
 * TReceived that KeepHeader and KeepBody fill while curl_easy_perform runs. Only after that call
 * are the status, redirect target and error read and the kept data moved out. Each call makes its
 * own handle, so no connection is reused by the next.
 */
#include "publish/HttpExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace {

struct TReceived {
  std::size_t MaxBodyBytes = 0;
  std::string Body;
  bool TooLarge = false;
  std::string RetryAfter;
};

// libcurl takes a return value other than the block's size as a failed write. A block that would
// pass the limit is dropped whole: with MaxBodyBytes 65536 and 60000 bytes kept, a block of 8000
// adds nothing and the body stays at 60000.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& received = *static_cast<TReceived*>(user);
  const std::size_t bytes = size * count;
  if (received.Body.size() + bytes > received.MaxBodyBytes) {
    received.TooLarge = true;
    return 0;  // ends the transfer: nothing more is read
  }
  received.Body.append(data, bytes);
  return bytes;
}

// libcurl passes one whole header line at a time, without a closing NUL. The full size must be
// returned even for lines of no interest, or the transfer ends.
std::size_t KeepHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& received = *static_cast<TReceived*>(user);
  const std::string_view line(data, size * count);
  // A new status line (after a 100 Continue) starts the header anew.
  if (line.starts_with("HTTP/")) received.RetryAfter.clear();
  constexpr std::string_view Name = "retry-after:";
  if (line.size() > Name.size()) {
    std::string start(line.substr(0, Name.size()));
    std::transform(start.begin(), start.end(), start.begin(), [](unsigned char c) { return std::tolower(c); });
    if (start == Name) {
      std::string_view value = line.substr(Name.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
      received.RetryAfter = std::string(value.substr(0, 64));
    }
  }
  return size * count;
}

void ApplyProxy(CURL* easy, const THttpSettings& http) {
  unsigned port = 0;
  const std::string& text = http.ProxyPort;
  // The number must use up the whole text: "8080" gives a port, while "8080x", "-1" and an empty
  // field do not, and the request then goes direct even with UseProxy set.
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // A scheme in the host field would let the text choose another kind of proxy.
  if (!http.UseProxy || http.Proxy.empty() || error != std::errc() || stop != text.data() + text.size() ||
      port == 0 || port > 65535 || http.Proxy.find("://") != std::string::npos) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // direct, whatever the environment says
    return;
  }
  curl_easy_setopt(easy, CURLOPT_PROXY, http.Proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(port));
  if (!http.ProxyUsername.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, http.ProxyUsername.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, http.ProxyPassword.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
}

}  // namespace

THttpExchangeAnswer ExchangeHttp(const THttpExchangeRequest& request, const THttpSettings& http) {
  THttpExchangeAnswer answer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) {
    answer.Error = "the HTTP client could not be made";
    return answer;
  }
  CURL* handle = easy.get();
  TReceived received;
  received.MaxBodyBytes = request.MaxBodyBytes;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl takes a total timeout of 0 as no limit, so 0 and negative values become one second.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, std::max(request.TimeoutSeconds, 1L));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, std::max(request.TimeoutSeconds, 1L));
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!http.CaFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, http.CaFile.c_str());
  if (!http.CaPath.empty()) curl_easy_setopt(handle, CURLOPT_CAPATH, http.CaPath.c_str());
  if (!http.Agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, http.Agent.c_str());
  ApplyProxy(handle, http);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &KeepHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &received);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (!request.Body.empty()) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so the request's body must live until the transfer ends.
    // With the size given, it may hold NUL bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.Body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    const std::string type = "Content-Type: " + request.ContentType;
    // The list copies its strings, but the handle does not copy the list, so it must last until
    // curl_easy_perform has returned.
    curl_slist* list = curl_slist_append(nullptr, type.c_str());
    list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    headers.reset(list);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  }

  const CURLcode result = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  answer.Status = static_cast<int>(status);
  // A body stopped by KeepBody makes the transfer end in a write error although the status
  // arrived, so it still counts as answered. A timeout halfway through the body of a 200 answer
  // does not: Status is 200, but Answered is false and Error is set.
  answer.Answered = status > 0 && (result == CURLE_OK || received.TooLarge);
  answer.Body = std::move(received.Body);
  answer.BodyTooLarge = received.TooLarge;
  answer.RetryAfter = std::move(received.RetryAfter);
  char* location = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
    answer.Location = location;
  if (!answer.Answered)
    answer.Error = result == CURLE_OPERATION_TIMEDOUT ? std::string("no answer in time")
                   : errorText[0] != '\0'             ? std::string(errorText)
                                                      : std::string(curl_easy_strerror(result));
  return answer;
}
