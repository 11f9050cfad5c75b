// SPDX-License-Identifier: MIT
#include "RemovedAtExit.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace tintora::ui {

namespace {

struct HeldFolders {
  std::mutex mutex;
  std::map<const RemovedAtExit *, std::string> folders;
};

void RemoveHeldFolders();

// Made at the first hold and never destroyed, so that a holder that ends after the
// objects of static lifetime still finds it. The removal runs at exit (std::atexit).
HeldFolders &Held() {
  static HeldFolders *const held = [] {
    auto *made = new HeldFolders;
    std::atexit(RemoveHeldFolders);
    return made;
  }();
  return *held;
}

void RemoveHeldFolders() {
  HeldFolders &held = Held();
  const std::lock_guard lock(held.mutex);
  for (const auto &[holder, folder] : held.folders) {
    std::error_code error; // nothing is left to report it to
    std::filesystem::remove_all(folder, error);
  }
  held.folders.clear();
}

} // namespace

RemovedAtExit::RemovedAtExit(std::string folder) {
  if (folder.empty()) return;
  HeldFolders &held = Held();
  const std::lock_guard lock(held.mutex);
  held.folders.emplace(this, std::move(folder));
}

RemovedAtExit::~RemovedAtExit() {
  HeldFolders &held = Held();
  const std::lock_guard lock(held.mutex);
  held.folders.erase(this);
}

} // namespace tintora::ui
