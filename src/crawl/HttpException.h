#pragma once
#include <stdexcept>

// The HTTP client layer's error class. The window's exception hook drops these silently:
// a failed request is simply not listed.
class EHttpException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
