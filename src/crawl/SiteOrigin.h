#pragma once
// TSiteOrigin: the one origin (scheme, host and port) a site map lists: the starting URL's,
// after the redirects of its own request ("http://example.com/" -> "https://example.com/").
// A redirect of the starting URL that the client did not follow itself (its target's
// robots.txt was not read yet) is queued instead; the origin follows it to that request.

#include <string>
#include <string_view>

class TSiteOrigin {
 public:
  // A fresh crawl from this URL (normal form).
  void Reset(std::string_view startingUrl);
  // A request of requestedUrl ended at finalUrl (empty: no response).
  void RequestEnded(std::string_view requestedUrl, std::string_view finalUrl);
  // The redirect of requestedUrl to target was queued in place of being followed.
  void RedirectQueued(std::string_view requestedUrl, std::string_view target);
  // "scheme://host[:port]/" (HostRoot.h); empty when the starting URL could not be read.
  const std::string& Root() const { return OriginRoot; }

 private:
  std::string Followed;  // the request whose end still moves the origin
  std::string OriginRoot;
};
