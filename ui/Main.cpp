// The program's entry: start-up, the message loop, and an exit that waits for no worker.
#include <cstdio>
#include <cstdlib>

#include "platform/core/Exceptions.h"
#include "platform/desktop/ClipboardSaveAtExit.h"
#include "platform/desktop/SessionEnvironment.h"
#include "platform/narrowtext/NarrowText.h"
#include "platform/qt/Application.h"
#include "platform/qt/TerminationSignal.h"
#include "platform/readahead/ReadAheadProcess.h"
#include "ui/frmMD5Cmp.h"
#include "ui/frmMain.h"

int WinMain(char* programName) {
  // The program takes no command-line arguments; Qt is given only the program's name.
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

int main(int, char** argv) {
  // First: it forks, which is sound only while the process has one thread.
  ReadAheadProcess::Start();
  const int code = WinMain(argv[0]);
  // Ends at once, without static destructors and without joining the workers: a digest in
  // progress or a worker waiting for the UI thread must not hold up or crash the exit.
  std::fflush(nullptr);
  std::_Exit(code);
}
