#pragma once
// The small pictures of the window, painted at start: button glyphs, menu icons and the
// two developer-tab images.

#include <QColor>
#include <QIcon>
#include <QString>

QIcon StartGlyph();  // green arrow: "Start", and "Continue" while paused
QIcon StopGlyph();   // red square: "Stop/Pause" while a crawl runs
QIcon SaveGlyph();   // a disk
QIcon CopyGlyph();   // two sheets
QIcon OpenGlyph();   // a globe
// A rounded badge with one or two letters, for the save menu's forms.
QIcon BadgeGlyph(const QString& letters, QColor colour);
