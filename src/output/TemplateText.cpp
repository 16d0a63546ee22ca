#include "output/TemplateText.h"

#include <cstring>

#include "text/StrMan.h"

std::string FillPlaceholder(std::string_view placeholder, std::string_view text, std::string_view source) {
  return ReplaceAllNoCase(placeholder, text, source);
}

std::vector<std::string> CutAtPlaceholder(std::string_view placeholder, std::string_view source) {
  // The matches ReplaceAll would take: left to right, letter case ignored, never overlapping.
  std::vector<std::string> pieces;
  std::size_t from = 0;
  if (!placeholder.empty() && !source.empty()) {
    const int sourceSize = static_cast<int>(source.size());
    for (int match = StringManager.FindText(placeholder, source, true, 1); match != 0;) {
      const std::size_t at = static_cast<std::size_t>(match) - 1;
      pieces.emplace_back(source.substr(from, at - from));
      from = at + placeholder.size();
      const int next = static_cast<int>(from) + 1;
      match = next > sourceSize ? 0 : StringManager.FindText(placeholder, source, true, next);
    }
  }
  pieces.emplace_back(source.substr(from));
  return pieces;
}

std::string DropLinesHolding(std::string_view placeholder, std::string_view source) {
  std::string out;
  out.reserve(source.size());
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find_first_of("\r\n", start);
    std::size_t next = end == std::string_view::npos ? source.size() : end + 1;
    if (end != std::string_view::npos && source[end] == '\r' && next < source.size() && source[next] == '\n') ++next;
    const std::string_view line = source.substr(start, (end == std::string_view::npos ? source.size() : end) - start);
    if (line.size() < placeholder.size() || StringManager.FindText(placeholder, line, true, 1) == 0)
      out.append(source.substr(start, next - start));
    start = next;
  }
  return out;
}

TTemplatePieces::TTemplatePieces(std::string_view placeholder, std::string_view source)
    : Pieces(CutAtPlaceholder(placeholder, source)) {
  for (const std::string& piece : Pieces) PiecesSize += piece.size();
}

std::size_t TTemplatePieces::FilledSize(std::size_t textSize) const {
  return PiecesSize + (Pieces.size() - 1) * textSize;
}

TLineJoiner::TLineJoiner(std::size_t expectedSize) { Out.reserve(expectedSize + expectedSize / 32 + 2); }

TLineJoiner& TLineJoiner::append(std::string_view text) {
  if (text.empty()) return *this;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* copied = begin;
  if (PendingCr) {
    Out.append("\r\n");
    PendingCr = false;
    if (*copied == '\n') ++copied;  // the LF of a CR LF split between two pieces
  }
  // Each line break (CR LF, CR or LF) becomes CR LF. Runs are found with memchr, so long
  // texts of CR LF lines are copied in large pieces.
  const auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found == nullptr ? end : static_cast<const char*>(found);
  };
  const char* nextCr = next(copied, '\r');
  const char* nextLf = next(copied, '\n');
  while (nextCr != end || nextLf != end) {
    if (nextCr < nextLf) {
      if (nextLf != end && nextCr + 1 == nextLf) {
        // Already CR LF: it stays in the run that is copied as it is.
        nextCr = next(nextLf + 1, '\r');
        nextLf = next(nextLf + 1, '\n');
        continue;
      }
      Out.append(copied, nextCr);
      copied = nextCr + 1;
      if (copied == end) {
        PendingCr = true;  // an LF at the start of the next piece belongs to this CR
        return *this;
      }
      Out.append("\r\n");
      nextCr = next(copied, '\r');
    } else {
      Out.append(copied, nextLf);
      Out.append("\r\n");
      copied = nextLf + 1;
      nextLf = next(copied, '\n');
    }
  }
  Out.append(copied, end);
  return *this;
}

std::string TLineJoiner::Finish() {
  if (PendingCr) {
    Out.append("\r\n");
    PendingCr = false;
  } else if (!Out.empty() && Out.back() != '\n') {
    Out.append("\r\n");  // the last line had no line break of its own
  }
  return std::move(Out);
}

std::string RejoinLines(std::string_view text) {
  TLineJoiner joiner(text.size());
  joiner.append(text);
  return joiner.Finish();
}
