/*
 * Converts line breaks before decoding on the way in, after encoding going out.
 */
#include "app/TemplateEdit.h"

#include "app/DisplayText.h"
#include "text/StringLists.h"

QString EditorText(std::string_view bytes) { return DisplayText(ConvertLineBreaks(bytes, "\n")); }

std::string TemplateBytes(const QString& text) { return ConvertLineBreaks(UserBytes(text), "\r\n"); }
