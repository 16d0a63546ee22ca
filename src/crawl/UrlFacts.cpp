/*
 * Puts a verdict into words; target matters only for Canonical and Redirect, failure only for
 * Failed.
 */
#include "crawl/UrlFacts.h"

std::string NotListedReason(TUrlVerdict verdict, std::string_view target, THttpFailure failure) {
  // With no default case, a compiler can warn when a new verdict has no words here.
  switch (verdict) {
    case TUrlVerdict::Listed: return {};
    case TUrlVerdict::Robots: return "robots.txt";
    case TUrlVerdict::NoIndex: return "noindex";
    case TUrlVerdict::Canonical: return "canonical \u2192 " + std::string(target);
    case TUrlVerdict::Redirect: return "redirect \u2192 " + std::string(target);
    case TUrlVerdict::Status: return "status";
    case TUrlVerdict::Failed: return std::string("failed: ") + HttpFailureText(failure);
    case TUrlVerdict::NotText: return "not text";
    case TUrlVerdict::Filter: return "filter";
    case TUrlVerdict::Depth: return "depth";
    case TUrlVerdict::TooLong: return "too long";
    case TUrlVerdict::NotReached: return "not reached";
  }
  // Reached only by a value outside the enum, which then reads like a listed URL.
  return {};
}
