#include "output/TemplateText.h"

#include <cstring>

#include "text/StrMan.h"

std::string FillPlaceholder(std::string_view placeholder, std::string_view text, std::string_view source) {
  return StringManager.ReplaceAll(placeholder, text, source, true, false, false, WordDelimiters());
}

TTemplatePieces::TTemplatePieces(std::string_view placeholder, std::string_view source) {
  // The matches ReplaceAll would take: left to right, letter case ignored, never overlapping.
  std::size_t from = 0;
  if (!placeholder.empty() && !source.empty()) {
    const int sourceSize = static_cast<int>(source.size());
    for (int match = StringManager.FindText(placeholder, source, true, 1); match != 0;) {
      const std::size_t at = static_cast<std::size_t>(match) - 1;
      Pieces.emplace_back(source.substr(from, at - from));
      from = at + placeholder.size();
      const int next = static_cast<int>(from) + 1;
      match = next > sourceSize ? 0 : StringManager.FindText(placeholder, source, true, next);
    }
  }
  Pieces.emplace_back(source.substr(from));
  for (const std::string& piece : Pieces) PiecesSize += piece.size();
}

void TTemplatePieces::AppendFilled(std::string& out, std::string_view text) const {
  out.append(Pieces.front());
  for (std::size_t i = 1; i < Pieces.size(); ++i) {
    out.append(text);
    out.append(Pieces[i]);
  }
}

std::size_t TTemplatePieces::FilledSize(std::size_t textSize) const {
  return PiecesSize + (Pieces.size() - 1) * textSize;
}

std::string RejoinLines(std::string_view text) {
  // Each line break (CR LF, CR or LF) becomes CR LF; a last line without one gets one.
  // Runs are found with memchr, so long texts of CR LF lines are copied in large pieces.
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() + text.size() / 32 + 2);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found == nullptr ? end : static_cast<const char*>(found);
  };
  const char* copied = begin;
  const char* nextCr = next(begin, '\r');
  const char* nextLf = next(begin, '\n');
  while (nextCr != end || nextLf != end) {
    if (nextCr < nextLf) {
      if (nextLf != end && nextCr + 1 == nextLf) {
        // Already CR LF: it stays in the run that is copied as it is.
        nextCr = next(nextLf + 1, '\r');
        nextLf = next(nextLf + 1, '\n');
        continue;
      }
      out.append(copied, nextCr);
      out.append("\r\n");
      copied = nextCr + 1;
      nextCr = next(copied, '\r');
    } else {
      out.append(copied, nextLf);
      out.append("\r\n");
      copied = nextLf + 1;
      nextLf = next(copied, '\n');
    }
  }
  out.append(copied, end);
  if (text.back() != '\r' && text.back() != '\n') out.append("\r\n");
  return out;
}
