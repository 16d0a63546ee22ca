#pragma once
// The shell test: whether a page's HTML looks like the shell of a single-page application,
// whose links are made by its scripts, so that only a browser engine finds them. It runs on
// every page read (the summary counts such pages also when nothing is rendered), so it uses
// only what the reading gathers anyway.
//
// The rule: a page is a shell when it has at least one script element and either fewer
// than ShellMostLinks links or fewer than ShellMostTextBytes bytes of text outside scripts,
// style sheets, comments and markup (blanks at the ends of each text run not counted).

#include <cstddef>

// What the reading found of a page that the shell test needs.
struct TShellSigns {
  std::size_t Scripts = 0;    // script elements, inline or with src
  std::size_t TextBytes = 0;  // text outside scripts, style sheets, comments and markup
};

constexpr std::size_t ShellMostLinks = 3;        // a shell has fewer links than this ...
constexpr std::size_t ShellMostTextBytes = 256;  // ... or less text than this

bool LooksLikeShell(const TShellSigns& signs, std::size_t links);
