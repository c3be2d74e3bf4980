/*
 * Tests option recognition on argument lists that hold near-miss spellings and both options in
 * either order. Also checks the shape of the version text and the usage text.
 */
#include "common/program_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace vq {
namespace {

TEST(ProgramOptions, TheFirstOwnOptionCountsAndEverythingElseIsPassedOver) {
  using Args = std::vector<const char*>;
  // Near misses such as "help", "-help" and "--helpme" must all give none; when both options
  // appear, the earlier one decides.
  const std::pair<Args, ProgramOption> cases[] = {
      {{}, ProgramOption::none},
      {{"words.txt", "-x", "--", "help", "-help", "--helpme"}, ProgramOption::none},
      {{"--help"}, ProgramOption::help},
      {{"anything", "--version"}, ProgramOption::version},
      {{"--version", "--help"}, ProgramOption::version},
      {{"--help", "--version"}, ProgramOption::help},
  };
  for (const auto& [arguments, option] : cases) EXPECT_EQ(program_option(arguments), option);
}

TEST(ProgramOptions, VersionAndUsage) {
  // "vq", a blank, three numbers joined by full stops, a line break.
  std::string version = version_text("vq");
  int major = -1, minor = -1, patch = -1;
  char after = 0;
  // Requiring four conversions forces the character right after the third number to be read, and
  // that character must be the line break.
  EXPECT_EQ(std::sscanf(version.c_str(), "vq %d.%d.%d%c", &major, &minor, &patch, &after), 4) << version;
  EXPECT_EQ(after, '\n');
  EXPECT_EQ(version.back(), '\n');
  std::string usage = usage_text("vq");
  EXPECT_EQ(usage.rfind("Usage: vq [--help | --version]\n", 0), 0u);
  for (const char* mentioned : {"text.txt", "words.txt", "matrix2.dbf", "cosine.dat", "temp*.*", "Alt-C",
                                "Abort", "another run is using the directory"})
    EXPECT_NE(usage.find(mentioned), std::string::npos) << mentioned;
  // Lines fit an 80-column terminal.
  std::size_t start = 0;
  // Each line, measured without its break, must be at most 79 bytes.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  // start reaching the size shows the text ends with a line break and has no unterminated last
  // line.
  EXPECT_EQ(start, usage.size());
}

}  // namespace
}  // namespace vq
