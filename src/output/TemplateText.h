#pragma once
// Helpers the site-map writers share for handling template text.

#include <string>
#include <string_view>
#include <vector>

// Every occurrence of the placeholder, letter case ignored, replaced by the text.
std::string FillPlaceholder(std::string_view placeholder, std::string_view text, std::string_view source);

// The text between the occurrences of the placeholder (found as FillPlaceholder finds them);
// one more piece than there are occurrences.
std::vector<std::string> CutAtPlaceholder(std::string_view placeholder, std::string_view source);

// The text without the lines (ended by CR, LF or CR LF) that hold the placeholder, letter
// case ignored; each goes with its line break.
std::string DropLinesHolding(std::string_view placeholder, std::string_view source);

// A template cut at every occurrence of one placeholder (found as FillPlaceholder finds them),
// so it can be filled many times, or with a long text, without searching or copying it again.
class TTemplatePieces {
 public:
  TTemplatePieces(std::string_view placeholder, std::string_view source);
  // Appends the template with every placeholder replaced by the text; the same bytes as
  // FillPlaceholder(placeholder, text, source).
  template <typename TSink>
  void AppendFilled(TSink& out, std::string_view text) const {
    AppendFilledBy(out, [text](TSink& sink) { sink.append(text); });
  }
  // The same with fill(out) writing the text at each placeholder, so that a long text need
  // not exist in one piece.
  template <typename TSink, typename TFill>
  void AppendFilledBy(TSink& out, TFill fill) const {
    out.append(Pieces.front());
    for (std::size_t i = 1; i < Pieces.size(); ++i) {
      fill(out);
      out.append(Pieces[i]);
    }
  }
  // Bytes AppendFilled adds for a text of the given length.
  std::size_t FilledSize(std::size_t textSize) const;

 private:
  std::vector<std::string> Pieces;  // the text between the placeholders; one more than they
  std::size_t PiecesSize = 0;
};

// Builds the text that splitting the appended texts, taken as one, into lines at CR, LF or
// CR LF and joining them with CR LF after every line gives: JoinLines(SplitLines(whole)).
// A CR at the end of one piece and an LF at the start of the next are one line break.
class TLineJoiner {
 public:
  explicit TLineJoiner(std::size_t expectedSize);
  TLineJoiner& append(std::string_view text);
  std::string Finish();

 private:
  std::string Out;
  bool PendingCr = false;  // the last piece ended with a CR whose LF may follow
};

// JoinLines(SplitLines(text)) in one pass.
std::string RejoinLines(std::string_view text);
