// SPDX-License-Identifier: MIT
// Folders held for removal at exit, in a child process that ends through exit() with its
// holders alive, as Qt ends the program when the display goes.
#include "RemovedAtExit.h"
#include "TempFolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using tintora::ui::RemovedAtExit;
using RemovedAtExitTest = tintora::testing::TempFolderTest;

// exit() removes a held folder with its files and subfolders, and a link in it without
// what the link points to; a folder whose holder ended before stays.
TEST_F(RemovedAtExitTest, ExitRemovesTheFoldersStillHeld) {
  const fs::path held = dir / "held", released = dir / "released", outside = dir / "outside";
  fs::create_directories(held / "sub");
  fs::create_directories(released);
  fs::create_directories(outside);
  std::ofstream(held / "tintora.htm") << "copy";
  std::ofstream(held / "sub" / "page.htm") << "copy";
  std::ofstream(released / "tintora.htm") << "copy";
  std::ofstream(outside / "mine.txt") << "the user's";
  fs::create_directory_symlink(outside, held / "link");

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    { const RemovedAtExit ended(released.string()); }
    const RemovedAtExit nothing("");
    const RemovedAtExit holder(held.string()); // exit() never destroys it
    std::exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "wait status " << status;
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(released / "tintora.htm"));
  EXPECT_TRUE(fs::exists(outside / "mine.txt"));
}

} // namespace
