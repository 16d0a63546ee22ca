#pragma once
// The site maps a robots.txt names on its "Sitemap:" lines (in any group or outside them).

#include <string>
#include <string_view>
#include <vector>

// The values as written, blanks around them removed, in file order; only the first
// RobotsMaxBytes of the text are read, as for the rules.
std::vector<std::string> RobotsSitemapLines(std::string_view robotsText);
