#include "platform/desktop/SessionEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <string>

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The socket where libdbus looks for the session bus when no address is given.
bool HasRuntimeBusSocket() {
  if (!IsSet("XDG_RUNTIME_DIR")) return false;
  struct stat status {};
  const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
  return stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
         status.st_uid == geteuid();
}

QtMessageHandler previousHandler = nullptr;

// Qt warns twice (the second as a critical message), while it starts, that it has no runtime folder
// and could not make one in $TMPDIR: the program's own choice (below), so nothing the user needs to
// hear. Everything else goes where it went.
void QuietAboutTheRuntimeFolder(QtMsgType type, const QMessageLogContext& context,
                                const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
      message.startsWith(QLatin1String("QStandardPaths: error creating runtime directory"))) {
    return;
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void PrepareSessionEnvironment() {
  // Only X11 lets the windows stay on top and place themselves, so xcb comes first; XWayland
  // provides it on most Wayland desktops, and Wayland itself is the fallback.
  if (!IsSet("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);

  // Without a session bus libdbus would "autolaunch" one (dbus-launch, which writes under
  // $HOME/.dbus and leaves a daemon running). An address of an unknown kind makes every
  // connection attempt fail at once instead; Qt then runs without D-Bus services.
  if (!IsSet("DBUS_SESSION_BUS_ADDRESS") && !HasRuntimeBusSocket()) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }

  // Without XDG_RUNTIME_DIR, Qt creates $TMPDIR/runtime-USER the first time it looks for a
  // runtime file (it looks for a sandbox marker while it starts). The program makes no files,
  // so its temporary folder is one in which nothing can be created.
  if (!IsSet("XDG_RUNTIME_DIR")) {
    setenv("TMPDIR", "/dev/null", 1);
    static bool quieted = false;  // installed once: it must not become its own previous one
    if (!quieted) previousHandler = qInstallMessageHandler(QuietAboutTheRuntimeFolder);
    quieted = true;
  }
}
