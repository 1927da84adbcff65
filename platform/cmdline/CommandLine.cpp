#include "platform/cmdline/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/urilist/UriList.h"

namespace {

void AskForHelp(CommandLine& line) {
  line.action = CommandLine::Action::Help;
}

void AskForVersion(CommandLine& line) {
  line.action = CommandLine::Action::Version;
}

void AskForCheck(CommandLine& line) {
  line.check = true;
}

constexpr CommandLineOption kOptions[] = {
    {"--check", "-c", "read MD5 sums from the FILEs and check them", AskForCheck},
    {"--help", "-h", "show this help and exit", AskForHelp},
    {"--version", "", "show the version and exit", AskForVersion},
};

const CommandLineOption* FindOption(std::string_view argument) {
  for (const CommandLineOption& option : kOptions) {
    if (argument == option.name || (!option.shortName.empty() && argument == option.shortName)) {
      return &option;
    }
  }
  return nullptr;
}

void Refuse(CommandLine& line, std::string error) {
  line.action = CommandLine::Action::Refuse;
  line.error = std::move(error);
  line.paths.clear();
}

// "-" alone is an operand, as for every program that reads options.
bool LooksLikeOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

void RefuseOption(CommandLine& line, std::string_view argument) {
  const size_t equals = argument.find('=');
  if (argument.starts_with("--") && equals != std::string_view::npos &&
      FindOption(argument.substr(0, equals))) {
    Refuse(line,
           "option '" + std::string(argument.substr(0, equals)) + "' doesn't allow an argument");
  } else {
    Refuse(line, "unrecognized option '" + std::string(argument) + "'");
  }
}

// A relative path under the working directory, so that its result line names the file in full
// as a drop's does; the "./" a shell user types in front is left out.
std::string UnderWorkingDirectory(std::string_view path, std::string_view workingDirectory) {
  if (path.empty() || path.front() == '/' || workingDirectory.empty()) return std::string(path);
  while (path.starts_with("./")) {
    path.remove_prefix(2);
    while (path.starts_with('/')) path.remove_prefix(1);
  }
  std::string full(workingDirectory);
  if (full.back() != '/') full += '/';
  return full += path;
}

// False when the operand is refused: a file: URL of another machine, or of no path.
bool AddOperand(CommandLine& line, std::string_view operand, std::string_view workingDirectory) {
  if (IsFileUrl(operand)) {
    std::optional<std::string> path = LocalPathFromFileUrl(operand);
    if (!path) {
      Refuse(line, "not a file on this machine: '" + std::string(operand) + "'");
      return false;
    }
    line.paths.push_back(std::move(*path));
  } else {
    line.paths.push_back(UnderWorkingDirectory(operand, workingDirectory));
  }
  return true;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const char* const> arguments,
                             std::string_view workingDirectory) {
  CommandLine line;
  bool optionsEnded = false;
  for (const char* raw : arguments) {
    const std::string_view argument(raw);
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && LooksLikeOption(argument)) {
      if (const CommandLineOption* option = FindOption(argument)) {
        option->apply(line);
      } else {
        RefuseOption(line, argument);
      }
    } else if (!AddOperand(line, argument, workingDirectory)) {
      return line;
    }
    if (line.action != CommandLine::Action::Run) return line;
  }
  // Checksums are read from files only: standard input is no place for a window to wait on.
  if (line.check && line.paths.empty()) Refuse(line, "option '--check' needs a checksum FILE");
  return line;
}

std::string WorkingDirectory() {
  std::string directory(256, '\0');
  while (getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return "";
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  // A directory out of the process's reach (another root) is no path to put names under.
  if (directory.empty() || directory.front() != '/') return "";
  return directory;
}

std::string HelpText(std::string_view program) {
  std::string text = "Usage: " + std::string(program) + " [OPTION]... [FILE]...\n";
  text +=
      "Show the MD5 digests of FILEs, and of typed text, in a window. The FILEs are queued\n"
      "in their order as if dropped onto the window; a FILE may also be a file: URL.\n"
      "\nOptions:\n";
  for (const CommandLineOption& option : kOptions) {
    std::string names = option.shortName.empty() ? "    " : std::string(option.shortName) + ", ";
    names += option.name;
    text += "  " + names + std::string(names.size() < 18 ? 18 - names.size() : 1, ' ');
    text += std::string(option.help) + "\n";
  }
  text += "  --                ends the options: every argument after it is a FILE\n";
  return text;
}

std::string VersionText() {
  return "sumvane (Sumvane!) 2.0 Build 070208\n";
}

std::string RefusalText(std::string_view program, std::string_view error) {
  const std::string name(program);
  return name + ": " + std::string(error) + "\nTry '" + name + " --help' for more information.\n";
}
