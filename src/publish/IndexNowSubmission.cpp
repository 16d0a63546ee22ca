/*
 * Submits URLs to an IndexNow endpoint in batches, after fetching the site's key file to see that
 * it holds the key. SubmitToIndexNow first makes the checks that need no network, then calls
 * KeyFileProblem, then posts one IndexNowJson body after another and has AnswerProblem judge each
 * answer. The first problem ends the run, while UrlsTaken still tells how many URLs the earlier
 * batches delivered. Problems travel as texts, empty meaning none, and each failure leaves through
 * one lambda that masks the key.
 */
#include "publish/IndexNowSubmission.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <thread>

#include "discovery/UrlParts.h"
#include "output/HttpDate.h"
#include "publish/HttpExchange.h"
#include "publish/IndexNowKey.h"
#include "publish/JsonText.h"
#include "text/AsciiText.h"

namespace {

constexpr int MostKeyFileRedirects = 5;

bool SameHost(std::string_view a, std::string_view b) {
  return EqualsAsciiNoCase(SplitUrl(a).Host, SplitUrl(b).Host);
}

// The byte order mark is looked for before blanks are trimmed, so one that follows a blank stays
// and the key does not match. Blanks inside the text stay too.
std::string TrimmedKeyFile(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

// Empty when the key file at location holds exactly the key; else why not. Redirects are
// followed only on the site's host.
std::string KeyFileProblem(const TIndexNowRequest& request, const std::string& location) {
  const std::string mustBe = "the key file must be at " + WithoutKey(location, request.Key) +
                             " (where <KEY> stands for the key), holding the key and nothing else";
  std::string url = location;
  // Counts the redirects followed so far: the limit of 5 allows six fetches, and a redirect from
  // the sixth ends the check.
  for (int hop = 0;; ++hop) {
    THttpExchangeRequest get;
    get.Url = url;
    get.TimeoutSeconds = request.TimeoutSeconds;
    get.MaxBodyBytes = IndexNowKeyFileMaxBytes;
    const THttpExchangeAnswer answer = ExchangeHttp(get, request.Http);
    if (!answer.Answered) return "the key file could not be fetched (" + answer.Error + "); " + mustBe;
    if (answer.Status >= 300 && answer.Status < 400 && !answer.Location.empty()) {
      // Each target is compared with the site itself, not with the previous hop, and before it is
      // fetched.
      if (!SameHost(answer.Location, request.SiteOrigin))
        return "the key file redirects off the site, which IndexNow does not accept; " + mustBe;
      if (hop >= MostKeyFileRedirects) return "the key file redirects too often; " + mustBe;
      url = answer.Location;
      continue;
    }
    // A redirect without a Location also ends here. The status is judged before the size, so a 404
    // with a huge page is told as not found, not as too large.
    if (answer.Status != 200)
      return "the key file was not found (the site answered " + std::to_string(answer.Status) + "); " + mustBe;
    if (answer.BodyTooLarge)
      return "the key file is larger than " + std::to_string(IndexNowKeyFileMaxBytes) + " bytes; " + mustBe;
    if (TrimmedKeyFile(answer.Body) != request.Key) return "the key file holds another key; " + mustBe;
    return {};
  }
}

// The message for an answer that did not take the batch; empty for 200 and 202.
std::string AnswerProblem(const THttpExchangeAnswer& answer, std::string_view host) {
  switch (answer.Status) {
    case 200:
    case 202:
      return {};
    case 400:
      return "IndexNow refused the submission as malformed (400 Bad Request)";
    case 403:
      return "IndexNow did not accept the key (403 Forbidden): the key is not valid or its key file was not found";
    case 422:
      return "IndexNow refused the URLs (422 Unprocessable Entity): they do not belong to the host " +
             std::string(host) + ", or the key does not match the key file";
    case 429:
      return "IndexNow refused the submission: too many requests (429)";
    default:
      break;
  }
  // ExchangeHttp hands redirects back. Following one would send the key in the POST body to an
  // address IndexNowEndpointProblem has not checked.
  if (answer.Status >= 300 && answer.Status < 400)
    return "the IndexNow endpoint answered with a redirect (" + std::to_string(answer.Status) +
           (answer.Location.empty() ? std::string() : " to " + answer.Location) + "), which is not followed";
  return "the IndexNow endpoint answered " + std::to_string(answer.Status) + "; the URLs were not taken";
}

void Sleep(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

}  // namespace

std::string IndexNowJson(std::string_view host, std::string_view key, std::string_view keyLocation,
                         const std::vector<std::string>& urls, std::size_t first, std::size_t count) {
  std::string json = "{\"host\":";
  AppendJsonString(json, host);
  json += ",\"key\":";
  AppendJsonString(json, key);
  json += ",\"keyLocation\":";
  AppendJsonString(json, keyLocation);
  json += ",\"urlList\":[";
  // The range may reach past the end of urls; the list then simply ends with the last URL.
  for (std::size_t i = first; i < first + count && i < urls.size(); ++i) {
    if (i != first) json += ',';
    AppendJsonString(json, urls[i]);
  }
  return json += "]}";
}

// A value that is a whole number counts as seconds; any other is tried as an HTTP date and turned
// into the time left, so a date 30 seconds after now gives 30.
std::optional<int> RetryAfterSeconds(std::string_view value, std::int64_t now) {
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
    const std::optional<std::int64_t> date = ParseHttpDate(value);
    if (!date) return std::nullopt;
    seconds = *date - now;
  }
  // A date already past gives 0, and a huge number is cut to the longest wait before the cast, so
  // it fits an int.
  return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, IndexNowLongestWaitSeconds));
}

TIndexNowOutcome SubmitToIndexNow(const TIndexNowRequest& request) {
  TIndexNowOutcome outcome;
  // Masks the whole message, since a redirect target or an error text put into it may hold the
  // key. It returns a copy of the outcome, with the messages and UrlsTaken gathered so far.
  auto fail = [&outcome, &request](const std::string& message) {
    outcome.Messages.push_back(WithoutKey(message, request.Key));
    return outcome;
  };
  if (std::string problem = IndexNowKeyProblem(request.Key); !problem.empty()) return fail(problem);
  const std::string endpoint = request.Endpoint.empty() ? std::string(DefaultIndexNowEndpoint) : request.Endpoint;
  if (std::string problem = IndexNowEndpointProblem(endpoint); !problem.empty()) return fail(problem);
  // An empty list succeeds without any request, but only once the key and endpoint have passed
  // their checks.
  if (request.Urls.empty()) {
    outcome.Submitted = true;
    outcome.Messages.push_back("IndexNow: nothing changed since the last submission");
    return outcome;
  }
  const std::string location =
      request.KeyLocation.empty() ? DefaultKeyLocation(request.SiteOrigin, request.Key) : request.KeyLocation;
  if (!SameHost(location, request.SiteOrigin))
    return fail("the key file must be on the site's own host, not at " + location);
  if (std::string problem = KeyFileProblem(request, location); !problem.empty())
    return fail("not submitted to IndexNow: " + problem);

  const std::string host = SplitUrl(request.SiteOrigin).Host;
  const auto wait = request.Wait ? request.Wait : Sleep;
  // One wait is allowed for the whole submission, not for each batch: after it, a 429 for any
  // later batch is final.
  bool waited = false;
  // The loop moves on only when a batch is taken. Were the batch limit 3, 7 URLs would go as 3, 3
  // and 1, with first at 0, 3 and 6.
  for (std::size_t first = 0; first < request.Urls.size();) {
    const std::size_t count = std::min(IndexNowBatchUrls, request.Urls.size() - first);
    THttpExchangeRequest post;
    post.Url = endpoint;
    post.Body = IndexNowJson(host, request.Key, location, request.Urls, first, count);
    post.ContentType = "application/json; charset=utf-8";
    post.TimeoutSeconds = request.TimeoutSeconds;
    const THttpExchangeAnswer answer = ExchangeHttp(post, request.Http);
    if (!answer.Answered) return fail("the IndexNow endpoint could not be reached: " + answer.Error);
    if (answer.Status == 429 && !waited) {
      const std::optional<int> seconds = RetryAfterSeconds(answer.RetryAfter, std::time(nullptr));
      if (!seconds)
        return fail("IndexNow refused the submission: too many requests (429), without saying when to try again");
      waited = true;
      outcome.Messages.push_back("IndexNow asks to wait (429): trying again in " + std::to_string(*seconds) + " s");
      wait(*seconds);
      // first is unchanged, so the same batch is built and posted again.
      continue;
    }
    if (std::string problem = AnswerProblem(answer, host); !problem.empty()) {
      if (answer.Status == 429) problem += ", also after waiting once; try again later";
      return fail(problem);
    }
    // Set after each batch, so a failure in a later one still reports the URLs already taken.
    outcome.UrlsTaken = first + count;
    first += count;
  }
  outcome.Submitted = true;
  outcome.Messages.push_back("Submitted to IndexNow: " + std::to_string(outcome.UrlsTaken) +
                             (outcome.UrlsTaken == 1 ? " URL" : " URLs"));
  return outcome;
}
