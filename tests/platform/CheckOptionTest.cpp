#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmdline/CommandLine.h"

namespace {

using Action = CommandLine::Action;
using Strings = std::vector<std::string>;

CommandLine Parse(const Strings& arguments) {
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return ParseCommandLine(argv, "/home/u");
}

TEST(CheckOption, MakesEveryOperandAChecksumFileWhereverItStands) {
  for (const Strings& arguments :
       {Strings{"--check", "a.md5", "MD5SUMS"}, Strings{"a.md5", "-c", "MD5SUMS"},
        Strings{"a.md5", "MD5SUMS", "--check"}}) {
    const CommandLine line = Parse(arguments);
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_TRUE(line.check);
    EXPECT_EQ(line.paths, (Strings{"/home/u/a.md5", "/home/u/MD5SUMS"}));
  }
}

TEST(CheckOption, WithoutAChecksumFileIsRefused) {
  const CommandLine line = Parse({"--check"});
  EXPECT_EQ(line.action, Action::Refuse);
  EXPECT_EQ(line.error, "option '--check' needs a checksum FILE");
}

TEST(CheckOption, AfterTheDoubleDashIsAFileName) {
  const CommandLine line = Parse({"--", "--check"});
  EXPECT_EQ(line.action, Action::Run);
  EXPECT_FALSE(line.check);
  EXPECT_EQ(line.paths, (Strings{"/home/u/--check"}));
}

TEST(CheckOption, HasItsLineInTheHelp) {
  EXPECT_NE(HelpText("sumvane").find("  -c, --check"), std::string::npos);
}

}  // namespace
