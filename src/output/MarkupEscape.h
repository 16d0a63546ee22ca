#pragma once
// Escapes of the characters that would change the meaning of markup around a text.

#include <string>
#include <string_view>

// "&", "<", ">" and '"' as entities: safe inside HTML text and double-quoted attributes.
std::string EscapeHtmlText(std::string_view text);
// "&", "'", '"', ">" and "<" as entities, for a URL in an XML site map. An entity already in
// the text is escaped again ("&amp;" becomes "&amp;amp;").
std::string EscapeXmlText(std::string_view text);
// The same escapes, appended to out.
void AppendEscapedHtml(std::string& out, std::string_view text);
void AppendEscapedXml(std::string& out, std::string_view text);
