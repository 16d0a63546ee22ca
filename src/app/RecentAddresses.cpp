#include "app/RecentAddresses.h"

#include <fstream>
#include <iterator>

void TRecentAddresses::Load(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return;
  Addresses = SplitLines(bytes);
}

void TRecentAddresses::Remember(const std::string& address) {
  for (const std::string& known : Addresses) {
    if (CompareNoCase(known, address) == 0) return;
  }
  Addresses.insert(Addresses.begin(), address);
}
