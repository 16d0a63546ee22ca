#pragma once
// Where the browser engine that renders pages is: Chromium, found on the PATH.

#include <string>

// The program's path; empty when none is installed.
std::string FindChromium();

// What a user is told when rendering is asked for and no browser engine is found.
constexpr const char* NoBrowserEngineMessage =
    "rendering pages needs Chromium, which is not installed: install the package chromium";
