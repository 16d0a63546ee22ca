#pragma once
// Escapes of the characters that would change the meaning of markup around a text.

#include <string>
#include <string_view>

// "&", "<", ">" and '"' as entities: safe inside HTML text and double-quoted attributes.
std::string EscapeHtmlText(std::string_view text);
// The same escapes, appended to out.
void AppendEscapedHtml(std::string& out, std::string_view text);
void AppendEscapedXml(std::string& out, std::string_view text);
