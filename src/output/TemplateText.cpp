#include "output/TemplateText.h"

#include "text/StrMan.h"

std::string FillPlaceholder(std::string_view placeholder, std::string_view text, std::string_view source) {
  return StringManager.ReplaceAll(placeholder, text, source, true, false, false, WordDelimiters());
}

std::string RejoinLines(std::string_view text) { return JoinLines(SplitLines(text)); }
