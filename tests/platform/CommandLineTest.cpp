#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/cmdline/CommandLine.h"
#include "tests/support/TempDir.h"

namespace {

using Action = CommandLine::Action;
using Strings = std::vector<std::string>;

constexpr const char* kWorkingDirectory = "/home/u/dir";

struct Case {
  const char* name;
  Strings arguments;
  Action action;
  Strings paths;
  const char* error = "";
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Each row its own test, so that one failing row hides none of the others.
class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, ParsesAsALinuxProgramDoes) {
  const Case& c = GetParam();
  std::vector<const char*> argv;
  for (const std::string& argument : c.arguments) argv.push_back(argument.c_str());
  const CommandLine line = ParseCommandLine(argv, kWorkingDirectory);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.paths, c.paths);
  EXPECT_EQ(line.error, c.error);
}

const Case kCases[] = {
    {"NoArguments", {}, Action::Run, {}},
    {"PathsInTheirOrder", {"/b", "/a", "/b"}, Action::Run, {"/b", "/a", "/b"}},
    {"RelativePathsUnderTheWorkingDirectory",
     {"a.bin", "sub/b", "../c", "./d", ".//./e", "."},
     Action::Run,
     {"/home/u/dir/a.bin", "/home/u/dir/sub/b", "/home/u/dir/../c", "/home/u/dir/d",
      "/home/u/dir/e", "/home/u/dir/."}},
    {"BytesKeptExactly",
     {"/tmp/\xD6\xD0\xCE\xC4", "/tmp/\xFF\xFE", "/tmp/two  spaces ", "/tmp/%41"},
     Action::Run,
     {"/tmp/\xD6\xD0\xCE\xC4", "/tmp/\xFF\xFE", "/tmp/two  spaces ", "/tmp/%41"}},
    {"EmptyArgumentStaysEmpty", {""}, Action::Run, {""}},
    {"LoneDashIsAFile", {"-"}, Action::Run, {"/home/u/dir/-"}},
    {"FileUrlsDecodedAsADropIs",
     {"file:///tmp/a%20b", "file://localhost/tmp/%D6%D0", "FILE:///x?q#f"},
     Action::Run,
     {"/tmp/a b", "/tmp/\xD6\xD0", "/x"}},
    {"FileUrlOfAnotherHostRefused",
     {"/a", "file://elsewhere/tmp/a"},
     Action::Refuse,
     {},
     "not a file on this machine: 'file://elsewhere/tmp/a'"},
    {"FileUrlWithANulRefused",
     {"file:///tmp/a%00b"},
     Action::Refuse,
     {},
     "not a file on this machine: 'file:///tmp/a%00b'"},
    {"OtherSchemesAreNames", {"https://x/y"}, Action::Run, {"/home/u/dir/https://x/y"}},
    {"DoubleDashEndsOptions",
     {"/a", "--", "--help", "-x", "--"},
     Action::Run,
     {"/a", "/home/u/dir/--help", "/home/u/dir/-x", "/home/u/dir/--"}},
    {"Help", {"--help"}, Action::Help, {}},
    {"ShortHelp", {"-h"}, Action::Help, {}},
    {"HelpAfterFiles", {"/a", "--help"}, Action::Help, {"/a"}},
    {"Version", {"--version"}, Action::Version, {}},
    {"FirstOfHelpAndVersionDecides", {"--version", "--help"}, Action::Version, {}},
    {"UnknownLongOption",
     {"/a", "--frobnicate", "/b"},
     Action::Refuse,
     {},
     "unrecognized option '--frobnicate'"},
    {"UnknownShortOption", {"-x"}, Action::Refuse, {}, "unrecognized option '-x'"},
    {"OptionsAreNotAbbreviated", {"--he"}, Action::Refuse, {}, "unrecognized option '--he'"},
    {"RefusalBeforeHelpDecides",
     {"--bogus", "--help"},
     Action::Refuse,
     {},
     "unrecognized option '--bogus'"},
    {"OptionWithAnArgument",
     {"--help=all"},
     Action::Refuse,
     {},
     "option '--help' doesn't allow an argument"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, RootAsWorkingDirectoryGivesOneSlash) {
  const char* argv[] = {"a"};
  EXPECT_EQ(ParseCommandLine(argv, "/").paths, Strings{"/a"});
}

TEST(CommandLine, WithoutAWorkingDirectoryRelativePathsStayAsGiven) {
  const char* argv[] = {"a"};
  EXPECT_EQ(ParseCommandLine(argv, "").paths, Strings{"a"});
}

TEST(CommandLine, WorkingDirectoryIsTheProcesssOwnEvenInADeepFolder) {
  TempDir temp;
  // Deeper than the first buffer the lookup tries.
  std::string deep = temp.path();
  while (deep.size() < 600) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  const std::string before = WorkingDirectory();
  ASSERT_EQ(chdir(deep.c_str()), 0);
  char resolved[4096];
  ASSERT_NE(realpath(deep.c_str(), resolved), nullptr);
  EXPECT_EQ(WorkingDirectory(), resolved);
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheProgram) {
  const std::string help = HelpText("sumvane");
  EXPECT_TRUE(help.starts_with("Usage: sumvane [OPTION]... [FILE]...\n")) << help;
  for (const char* option : {"-h, --help", "    --version", "  --  "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
  }
  EXPECT_EQ(VersionText(), "sumvane (Sumvane!) 2.0 Build 070208\n");
  EXPECT_EQ(RefusalText("sumvane", "unrecognized option '-x'"),
            "sumvane: unrecognized option '-x'\nTry 'sumvane --help' for more information.\n");
}

}  // namespace
