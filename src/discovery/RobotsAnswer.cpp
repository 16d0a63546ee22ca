#include "discovery/RobotsAnswer.h"

TRobotsAnswer RobotsAnswerFor(std::string_view hostRoot, int status, std::string_view body,
                              std::string_view noAnswerReason) {
  TRobotsAnswer answer;
  if (status >= 200 && status <= 299) {
    answer.Verdict = TRobotsVerdict::ObeyRules;
    answer.Rules = TRobotsRules::Parse(body);
  } else if ((status >= 500 && status <= 599) || status == 429) {
    // 429 as 5xx: the server could not answer (still busy after every retry), which allows
    // nothing, as major search engines read it.
    answer.Verdict = TRobotsVerdict::HostBlocked;
    answer.Message = RobotsUnreadableMessage(hostRoot, std::to_string(status));
  } else if (status <= 0) {
    answer.Verdict = TRobotsVerdict::HostBlocked;
    answer.Message = RobotsUnreadableMessage(hostRoot, noAnswerReason);
  } else {
    // 4xx; and a 1xx or a 3xx that is still a redirect after the ones followed: the file
    // is unavailable, which allows everything.
    answer.Verdict = TRobotsVerdict::AllowAll;
  }
  return answer;
}

std::string RobotsUnreadableMessage(std::string_view hostRoot, std::string_view reason) {
  std::string message = "robots.txt of ";
  message.append(hostRoot);
  message.append(" could not be read (");
  message.append(reason);
  message.append("): nothing of this host was crawled");
  return message;
}
