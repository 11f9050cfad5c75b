// SPDX-License-Identifier: MIT
// tintora-render: the command-line front of the renderer; see RenderMain.h.
#include "Interrupts.h"
#include "RenderMain.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char **argv) {
  tintora::render::CleanUpOnInterrupt();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return tintora::render::Main(args, 0, 1, std::cerr);
}
