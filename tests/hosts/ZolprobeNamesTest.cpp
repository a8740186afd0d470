// zolprobe takes the shared names of standards and inputs beside its own
// numbers, and lists them.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempWindowsDirectory.h"

namespace {

TEST(ZolprobeNamesTest, TakesAndListsTheSharedNames) {
  // Each test run gets its own Windows directory, which zolprobe finds through ZOL_WINDIR below,
  // so no state from earlier runs leaks in.
  zoltest::TempWindowsDirectory windir;
  ASSERT_FALSE(windir.Path().empty());
  // An empty ruk.ini is written into that directory before zolprobe runs.
  std::ofstream(windir.File("ruk.ini")) << "";
  // The path is shell-quoted so a directory name with spaces stays one value in the environment
  // setting.
  const std::string environment = "ZOL_WINDIR=" + zoltest::ShellQuoted(windir.Path());
  const auto list = zoltest::RunProgram(environment, ZOLPROBE_PATH, {"--list-standards", "--list-inputs"},
                                        windir.File("err.txt"));
  // Both lists come from a single run, and a failure shows zolprobe's standard error.
  ASSERT_EQ(list.status, 0) << list.err;
  // zolprobe's own numbers: the board's standard index and connector.
  EXPECT_NE(list.out.find("\n  pal-m (palm)                                 5 "), std::string::npos)
      << list.out;
  // Each list row shows the shared name, its aliases in parentheses, then zolprobe's own number:
  // connector 2 for svideo.
  EXPECT_NE(list.out.find("\n  svideo (s-video svhs minidin-svhs yc)        2 "), std::string::npos);

  const auto run = zoltest::RunProgram(environment, ZOLPROBE_PATH,
                                       {"--standard", "PAL-M", "--input", "svideo", "--scale", "2", "--seconds", "1"},
                                       windir.File("err.txt"));
  ASSERT_EQ(run.status, 0) << run.err;
  // "PAL-M" in capitals still matches pal-m, and the summary pairs each name with the number the
  // list gave it (standard 5, connector 2).
  EXPECT_NE(run.out.find("capturing 320x240, field mode, standard 5 (pal-m), connector 2 (svideo)"),
            std::string::npos)
      << run.out;
  // A bare number for --standard is refused with status 2 and a message asking for a name.
  const auto old = zoltest::RunProgram(environment, ZOLPROBE_PATH, {"--standard", "9"}, windir.File("err.txt"));
  EXPECT_EQ(old.status, 2);
  EXPECT_NE(old.err.find("--standard 9: expected a standard name (ntsc, "), std::string::npos) << old.err;
}

}  // namespace
