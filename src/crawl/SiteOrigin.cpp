/*
 * Moves the origin only for the request named in Followed; a queued redirect hands that role to
 * its target, so a chain is followed hop by hop.
 */
#include "crawl/SiteOrigin.h"

#include "crawl/HostRoot.h"
#include "discovery/Url.h"

void TSiteOrigin::Reset(std::string_view startingUrl) {
  Followed = std::string(startingUrl);
  OriginRoot = Followed.empty() ? std::string() : HostRootOf(Followed);
}

void TSiteOrigin::RequestEnded(std::string_view requestedUrl, std::string_view finalUrl) {
  if (Followed.empty() || requestedUrl != Followed) return;
  // An empty or unreadable final URL leaves the origin as it was.
  if (const TUrl final = TUrl::FromText(finalUrl); !final.IsEmpty()) OriginRoot = HostRootOf(final.Text());
}

void TSiteOrigin::RedirectQueued(std::string_view requestedUrl, std::string_view target) {
  if (Followed.empty() || requestedUrl != Followed) return;
  Followed = std::string(target);
  OriginRoot = HostRootOf(Followed);
}
