#pragma once
// Escapes of the characters that would change the meaning of markup around a text.

#include <string>
#include <string_view>

// "&", "<", ">" and '"' as entities: safe inside HTML text and double-quoted attributes.
std::string EscapeHtmlText(std::string_view text);
// The same for a page title, except that an "&" starting a well-formed character reference
// ("&mdash;", "&#8211;", "&#x2014;") is kept: the tokenizer decodes only the Latin-1 names,
// so such a reference is still in the title and must reach the browser as a reference.
std::string EscapeHtmlTitle(std::string_view text);
// The same escapes, appended to out.
void AppendEscapedHtml(std::string& out, std::string_view text);
void AppendEscapedHtmlTitle(std::string& out, std::string_view text);
// "&", "'", '"', ">" and "<" as entities, for a URL in an XML site map. An entity already in
// the text is escaped again ("&amp;" becomes "&amp;amp;").
void AppendEscapedXml(std::string& out, std::string_view text);
