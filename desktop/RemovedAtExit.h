// SPDX-License-Identifier: MIT
// Folders that must not outlive the process even when it ends through exit() with their
// owners still alive. Qt calls exit(1) from inside the event loop when the display's
// connection breaks (the X server ended: the user logged out); the objects on the stack
// and on the heap, the widgets among them, are never destroyed then.
#pragma once

#include <string>

namespace tintora::ui {

// Holds a folder for removal at exit: when the process calls exit() while the holder
// lives, the folder goes with everything in it (without Qt, whose objects of static
// lifetime may be gone by then). The holder's own end forgets the folder: removing it
// then stays with its owner. An empty path holds nothing.
class RemovedAtExit {
public:
  explicit RemovedAtExit(std::string folder);
  ~RemovedAtExit();
  RemovedAtExit(const RemovedAtExit &) = delete;
  RemovedAtExit &operator=(const RemovedAtExit &) = delete;
};

} // namespace tintora::ui
