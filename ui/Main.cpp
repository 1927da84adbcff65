// The program's entry: the command line, start-up, the message loop, and an exit that waits for
// no worker.
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cmdline/CommandLine.h"
#include "platform/core/Exceptions.h"
#include "platform/desktop/ClipboardSaveAtExit.h"
#include "platform/desktop/SessionEnvironment.h"
#include "platform/narrowtext/NarrowText.h"
#include "platform/qt/Application.h"
#include "platform/qt/TerminationSignal.h"
#include "platform/readahead/ReadAheadProcess.h"
#include "ui/ReadChecksumFiles.h"
#include "ui/frmMD5Cmp.h"
#include "ui/frmMain.h"

int WinMain(char* programName, std::vector<std::string> paths,
            std::vector<ReadChecksumFileResult> sumFiles) {
  // Qt is given only the program's name: the arguments are the program's own (CommandLine.h).
  static int argc = 1;
  static char* argv[] = {programName, nullptr};
  // Before the application object: Qt reads these while it starts.
  PrepareSessionEnvironment();
  try {
    // Never destroyed: workers may still be blocked on the UI thread when the process ends.
    new TApplication(argc, argv);
    QuitOnTerminationSignal();
    Application->SetTitle("Sumvane!");
    Application->CreateForm(FormMain);
    Application->CreateForm(FormMD5Cmp);
    // Once the loop runs, the main window has been shown: the files named are then one drop.
    if (!sumFiles.empty()) {
      QTimer::singleShot(0, FormMain, [&sumFiles] { FormMain->QueueCheck(sumFiles); });
    } else if (!paths.empty()) {
      QTimer::singleShot(0, FormMain, [&paths] { FormMain->QueueFiles(std::move(paths)); });
    }
    Application->Run();
    Application->DestroyForms();
    // The exit below skips Qt's own saving of the clipboard; a manager that keeps the copied
    // text after the program ends gets it here, or not at all.
    SaveClipboardWithManager(std::chrono::seconds(1));
  } catch (const Exception& error) {
    if (Application) Application->ShowException(error);
  } catch (...) {
    if (Application) Application->ShowException(Exception(""));
  }
  return 0;
}

// Help, the version or a refusal, printed without starting Qt: no window, no display needed.
int Answer(const CommandLine& line, std::string_view program) {
  switch (line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version: {
      const std::string text =
          line.action == CommandLine::Action::Help ? HelpText(program) : VersionText();
      // A help text that could not be written (a closed or full output) is a failure.
      const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
      return written ? 0 : 1;
    }
    default:
      std::fputs(RefusalText(program, line.error).c_str(), stderr);
      return 2;
  }
}

int main(int argc, char** argv) {
  // First: it forks, which is sound only while the process has one thread.
  ReadAheadProcess::Start();
  static char fallbackName[] = "sumvane";
  char* invoked = argc > 0 && argv[0] ? argv[0] : fallbackName;
  std::span<const char* const> arguments;
  if (argc > 1) arguments = std::span<const char* const>(argv + 1, argc - 1);
  CommandLine line = ParseCommandLine(arguments, WorkingDirectory());
  const std::string_view name(invoked);
  int code = 0;
  if (line.action != CommandLine::Action::Run) {
    code = Answer(line, name.substr(name.rfind('/') + 1));
  } else if (line.check) {
    // Read before there is a window, which would not answer meanwhile.
    code = WinMain(invoked, {}, ReadChecksumFiles(line.paths));
  } else {
    code = WinMain(invoked, std::move(line.paths), {});
  }
  // Ends at once, without static destructors and without joining the workers: a digest in
  // progress or a worker waiting for the UI thread must not hold up or crash the exit.
  std::fflush(nullptr);
  std::_Exit(code);
}
