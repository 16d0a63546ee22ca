/*
 * Decides from counts alone: without a script, no page qualifies.
 */
#include "discovery/ShellTest.h"

bool LooksLikeShell(const TShellSigns& signs, std::size_t links) {
  return signs.Scripts > 0 && (links < ShellMostLinks || signs.TextBytes < ShellMostTextBytes);
}
