/*
 * Finds host records by reducing each URL to its root, so all URLs of one host share a record;
 * only Of creates one.
 */
#include "crawl/HostTable.h"

THostTable::~THostTable() { Clear(); }

THostRecord& THostTable::Of(std::string_view url) {
  std::string root = HostRootOf(url);
  auto found = Records.find(root);
  if (found == Records.end()) {
    // Map nodes do not move, so references handed out earlier stay valid as hosts are added, until
    // Clear.
    found = Records.emplace(root, THostRecord{}).first;
    found->second.Root = std::move(root);
  }
  return found->second;
}

THostRecord* THostTable::Find(std::string_view url) {
  const auto found = Records.find(HostRootOf(url));
  return found == Records.end() ? nullptr : &found->second;
}

const THostRecord* THostTable::Find(std::string_view url) const {
  const auto found = Records.find(HostRootOf(url));
  return found == Records.end() ? nullptr : &found->second;
}

void THostTable::Clear() {
  for (auto& [root, host] : Records) {
    if (!host.Robots.Client) continue;
    // The callback is removed before Abort, so that no completion can reach a record about to be
    // destroyed.
    host.Robots.Client->OnRequestDone = nullptr;
    host.Robots.Client->Abort();
  }
  Records.clear();
}
