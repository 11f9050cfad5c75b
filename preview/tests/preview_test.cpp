// SPDX-License-Identifier: MIT
// The preview file: where it lies beside the executable and how it is written.
#include "PreviewFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using tintora::FileError;
using tintora::preview::PreviewFile;
using tintora::testing::Slurp;

namespace {

// Checks the name and the writing of the preview file through PreviewFile, in three groups. Path
// cases compare BesidePath() with literal strings and write nothing. The other two groups work in
// a temporary folder: one writes twice and reads the bytes back, the other puts an obstacle in the
// way, taken from a table row, and inspects the FileError that Write throws.
struct PathCase {
  const char *name;
  const char *exe;
  const char *file;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathCase; without it a failing case would be shown as raw bytes.
void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class BesideTheExecutable : public ::testing::TestWithParam<PathCase> {};

TEST_P(BesideTheExecutable, NamesTheFileAfterTheProgram) {
  EXPECT_EQ(PreviewFile(GetParam().exe).BesidePath(), GetParam().file);
}

// Only a dot in the last path component starts an extension, and only the last such dot counts:
// "a.b.exe" gives "a.b.htm", while "my.tools/tintora" keeps its folder and gains ".htm". The row
// names become test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Paths, BesideTheExecutable,
                         ::testing::Values(PathCase{"Tool", "/opt/D/tool.exe", "/opt/D/tool.htm"},
                                           PathCase{"TwoDots", "/opt/D/a.b.exe", "/opt/D/a.b.htm"},
                                           PathCase{"NoExtension", "/opt/D/tintora",
                                                    "/opt/D/tintora.htm"},
                                           PathCase{"DottedFolder", "/home/u/my.tools/tintora",
                                                    "/home/u/my.tools/tintora.htm"},
                                           PathCase{"DottedFolderAndExtension", "/a.b/c.d/tool.bin",
                                                    "/a.b/c.d/tool.htm"},
                                           PathCase{"BareName", "tintora", "tintora.htm"}),
                         [](const auto &p) { return std::string(p.param.name); });

using PreviewWrite = tintora::testing::TempFolderTest;

TEST_F(PreviewWrite, ReplacesTheFileWithExactlyTheMarkup) {
  const PreviewFile file((dir / "tintora").string());
  const std::string longer(5000, 'x');
  const std::string markup = "<span style=\"color: #C0DCC0;\">\xE4\xB8\xAD</span><br />";
  file.Write(longer);
  // The markup is 46 bytes, so a write that did not cut the file short would leave it at 5000.
  file.Write(markup); // a shorter text leaves nothing of the old one
  EXPECT_EQ(Slurp(dir / "tintora.htm"), markup);
  EXPECT_EQ(fs::file_size(dir / "tintora.htm"), markup.size());
}

struct FailCase {
  const char *name;
  const char *blocker; // what is in the way, relative to the folder: "name/" a folder
  const char *exe;     // the program, relative to the folder
  const char *file;    // its preview file, relative to the folder
  int error;
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

// TempFolderTest already brings the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add a second one.
class PreviewWriteFailure : public tintora::testing::TempFolderTest,
                            public ::testing::WithParamInterface<FailCase> {};

TEST_P(PreviewWriteFailure, NamesThePathAndTheReason) {
  const FailCase &c = GetParam();
  const std::string blocker = c.blocker;
  // "tintora.htm/" makes a folder without the slash, "plain" makes an empty file, and an empty
  // blocker leaves the folder as it is.
  if (blocker.ends_with('/')) {
    ASSERT_TRUE(fs::create_directory(dir / blocker.substr(0, blocker.size() - 1)));
  } else if (!blocker.empty()) {
    std::ofstream f(dir / blocker);
    ASSERT_TRUE(f.is_open());
  }
  const std::string path = (dir / c.file).string();
  try {
    PreviewFile((dir / c.exe).string()).Write("<span>x</span>");
    // Without this, a write that succeeds would pass the test, since the checks stand in the
    // handler.
    FAIL() << "the write did not fail";
  } catch (const FileError &e) {
    EXPECT_EQ(e.Error(), c.error);
    const std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(c.error)), std::string::npos) << message;
  }
}

// Root ignores permission bits, so these fail for real whoever runs the tests.
INSTANTIATE_TEST_SUITE_P(Faults, PreviewWriteFailure,
                         ::testing::Values(FailCase{"ParentIsARegularFile", "plain",
                                                    "plain/tintora", "plain/tintora.htm", ENOTDIR},
                                           FailCase{"AFolderInPlaceOfTheFile", "tintora.htm/",
                                                    "tintora", "tintora.htm", EISDIR},
                                           FailCase{"MissingFolder", "", "gone/tintora",
                                                    "gone/tintora.htm", ENOENT}),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
