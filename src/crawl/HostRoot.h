#pragma once
// The root of a URL's host: "scheme://host[:port]/" of a URL in normal form, without user
// name and password. It names a host's record (one per scheme, host and port, as robots.txt
// counts hosts) and the site's origin, the one a site map may list.

#include <string>
#include <string_view>

#include "discovery/RobotsRules.h"

inline std::string HostRootOf(std::string_view url) { return RobotsHostRootOf(url); }
