// The program's command line, read from argv's bytes (Qt's own parser converts through UTF-8
// and loses names that are not): its options, and the files to digest, which are one drop.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  // With Refuse: what was not understood, for standard error (RefusalText).
  std::string error;
  // The operands in their order, each the path the file system knows: a relative one put
  // under the working directory, a file: URL decoded as a drop's is; other bytes unchanged.
  std::vector<std::string> paths;
  // With --check: the paths are checksum files, and the files they list are queued.
  bool check = false;
};

// One option, a row of the table in CommandLine.cpp (which also makes the help text from it).
struct CommandLineOption {
  std::string_view name;       // "--help"
  std::string_view shortName;  // "-h", or empty
  std::string_view help;       // its line in the help text
  void (*apply)(CommandLine& line);
};

// `arguments` are argv without the program's name. Options may stand anywhere before "--",
// which ends them; the first option that asks for help, the version or a refusal decides.
CommandLine ParseCommandLine(std::span<const char* const> arguments,
                             std::string_view workingDirectory);

// The directory the process runs in, as the kernel names it; "" when it has none (removed).
std::string WorkingDirectory();

std::string HelpText(std::string_view program);
std::string VersionText();
// What standard error says for a refused command line: the error and a hint at --help.
std::string RefusalText(std::string_view program, std::string_view error);
