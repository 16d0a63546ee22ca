#pragma once
// The live progress line on a terminal's standard error: one line, redrawn in place.

#include <cstdint>
#include <string>

#include "crawl/CrawlOutcome.h"
#include "crawl/CrawlProgress.h"

// "12 pages indexed, 40 queued, 10 in flight, 0:07"
std::string FormatProgress(const TCrawlProgress& progress);

class TProgressLine {
 public:
  explicit TProgressLine(int fd) : Fd(fd) {}
  // Draws the text over the line shown before, cut to the terminal's width.
  void Draw(const std::string& text);
  // Removes the line, so that the next output starts on a clean line.
  void Clear();

 private:
  void Put(const std::string& bytes);
  int Fd;
  std::string Shown;
  bool Visible = false;
};
