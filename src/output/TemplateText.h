#pragma once
// Helpers the site-map writers share for handling template text.

#include <string>
#include <string_view>
#include <vector>

// Every occurrence of the placeholder, letter case ignored, replaced by the text.
std::string FillPlaceholder(std::string_view placeholder, std::string_view text, std::string_view source);

// A template cut at every occurrence of one placeholder (found as FillPlaceholder finds them),
// so it can be filled for many rows without searching it again.
class TTemplatePieces {
 public:
  TTemplatePieces(std::string_view placeholder, std::string_view source);
  // Appends the template with every placeholder replaced by the text; the same bytes as
  // FillPlaceholder(placeholder, text, source).
  void AppendFilled(std::string& out, std::string_view text) const;
  // Bytes AppendFilled adds for a text of the given length.
  std::size_t FilledSize(std::size_t textSize) const;

 private:
  std::vector<std::string> Pieces;  // the text between the placeholders; one more than they
  std::size_t PiecesSize = 0;
};

// The text split into lines at CR, LF or CR LF and joined again with CR LF after every line;
// the same bytes as JoinLines(SplitLines(text)).
std::string RejoinLines(std::string_view text);
