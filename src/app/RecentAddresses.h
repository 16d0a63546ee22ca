#pragma once
// The "Starting URL:" history of the window: read once from "recent.dat" in the program
// folder (blank lines kept), and grown at the front by every Start with an address that
// is not in it yet in any letter case. Nothing writes the file back.

#include <string>

#include "text/StringLists.h"

class TRecentAddresses {
 public:
  // Nothing happens when the file cannot be read.
  void Load(const std::string& fileName);
  void Remember(const std::string& address);
  const TStringList& Lines() const { return Addresses; }

 private:
  TStringList Addresses;
};
