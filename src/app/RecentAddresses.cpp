#include "app/RecentAddresses.h"

#include <filesystem>
#include <fstream>
#include <iterator>

void TRecentAddresses::Load(const std::string& fileName) {
  // Only a regular file is read; the stream library throws on a read error (a folder of
  // that name, an I/O error), and a missing or unreadable file is simply no recent list.
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::string bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return;
  }
  if (in.bad()) return;
  Addresses = SplitLines(bytes);
}

void TRecentAddresses::Remember(const std::string& address) {
  for (const std::string& known : Addresses) {
    if (CompareNoCase(known, address) == 0) return;
  }
  Addresses.insert(Addresses.begin(), address);
}
