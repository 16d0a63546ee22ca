#pragma once
// What the answer to a host's robots.txt request means for the crawl of that host.

#include <string>
#include <string_view>

#include "discovery/RobotsRules.h"

// Redirects followed for a robots.txt request (to any host); the rules found at the end
// apply to the host that was asked.
constexpr int RobotsMaxRedirects = 5;

enum class TRobotsVerdict {
  ObeyRules,    // 2xx: the file's rules apply
  AllowAll,     // 4xx but 429, or no robots.txt at the end of the redirects: everything may be fetched
  HostBlocked,  // 5xx or no answer: nothing of the host is fetched
};

struct TRobotsAnswer {
  TRobotsVerdict Verdict = TRobotsVerdict::AllowAll;
  TRobotsRules Rules;   // the parsed file for ObeyRules; no rules otherwise
  std::string Message;  // for HostBlocked, the words the user is told; empty otherwise
};

// The answer for the final response of the robots.txt request (after the redirects the
// client followed): its status (0 when no response came) and body. hostRoot names the host
// in the message ("http://host/"); noAnswerReason stands in place of the status when none came.
TRobotsAnswer RobotsAnswerFor(std::string_view hostRoot, int status, std::string_view body,
                              std::string_view noAnswerReason = "no answer");

// "robots.txt of http://host/ could not be read (503): nothing of this host was crawled"
std::string RobotsUnreadableMessage(std::string_view hostRoot, std::string_view reason);
