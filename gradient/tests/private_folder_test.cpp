// SPDX-License-Identifier: MIT
// A folder of the user's own, the rule the preview file's user folders and the pane's
// pages share: each way a folder fails it, with its reason and errno value, and a
// symbolic link followed only when asked.
#include "PrivateFolder.h"
#include "TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using tintora::RefusePrivateFolder;
using PrivateFolderTest = tintora::testing::TempFolderTest;

TEST_F(PrivateFolderTest, TakesAFolderOfTheUsersOwnAndRefusesEveryOther) {
  const fs::path own = dir / "own", shared = dir / "shared", file = dir / "file",
                 link = dir / "link", missing = dir / "missing";
  fs::create_directory(own);
  ::chmod(own.c_str(), 0700);
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 0770);
  std::ofstream(file) << "not a folder";
  fs::create_directory_symlink(own, link);

  EXPECT_FALSE(RefusePrivateFolder(own, false));
  EXPECT_FALSE(RefusePrivateFolder(link, true)) << "a link is followed when asked";
  struct Refused {
    fs::path folder;
    bool followLink;
    const char *reason;
    int error;
  };
  for (const Refused &r : {
           Refused{shared, false, "other users may write to it", EPERM},
           Refused{file, false, "it is not a folder", ENOTDIR},
           Refused{link, false, "it is a symbolic link", ELOOP},
           Refused{missing, true, std::strerror(ENOENT), ENOENT},
       }) {
    const auto refusal = RefusePrivateFolder(r.folder, r.followLink);
    ASSERT_TRUE(refusal) << r.folder;
    EXPECT_EQ(refusal->reason, r.reason) << r.folder;
    EXPECT_EQ(refusal->error, r.error) << r.folder;
  }
}

// A folder of another user's, even one that only its owner may write to.
TEST_F(PrivateFolderTest, RefusesAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const fs::path theirs = dir / "theirs";
  fs::create_directory(theirs);
  ::chmod(theirs.c_str(), 0700);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0) << std::strerror(errno);
  const auto refusal = RefusePrivateFolder(theirs, false);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->reason, "it belongs to another user");
  EXPECT_EQ(refusal->error, EPERM);
}

} // namespace
