#pragma once
// Templates and lists in multi-line edit fields: the field shows lines broken by "\n";
// the writers take them with CR LF after each line, as the field holds them.

#include <QString>
#include <string>
#include <string_view>

// Bytes with CR, LF or CR LF line breaks, as the text of an edit field.
QString EditorText(std::string_view bytes);
// The text of an edit field with every line break CR LF; a last line without a break
// stays without one.
std::string TemplateBytes(const QString& text);
