// The environment the program gives Qt before it starts, for sessions of every kind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/desktop/SessionEnvironment.h"
#include "tests/support/BoundSocket.h"
#include "tests/support/TempDir.h"

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;
const char* const kVariables[] = {"QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                  "TMPDIR"};

Environment Current() {
  Environment values;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    values[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  return values;
}

void Set(const Environment& values) {
  for (const auto& [name, value] : values) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

// The process's own environment is put back after each case.
class SessionEnvironment : public ::testing::Test {
 protected:
  ~SessionEnvironment() override { Set(saved_); }
  Environment saved_ = Current();
};

}  // namespace

TEST_F(SessionEnvironment, TableOfSessions) {
  TempDir runtime;
  const BoundSocket bus((runtime.path() / "bus").string());  // where a session bus has it
  const std::string withBus = runtime.path().string();
  struct Case {
    const char* session;
    Environment given, expected;
  } cases[] = {
      {"bare: nothing set",
       {{"QT_QPA_PLATFORM", {}},
        {"DBUS_SESSION_BUS_ADDRESS", {}},
        {"XDG_RUNTIME_DIR", {}},
        {"TMPDIR", "/tmp"}},
       {{"QT_QPA_PLATFORM", "xcb;wayland"},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"XDG_RUNTIME_DIR", {}},
        {"TMPDIR", "/dev/null"}}},
      {"desktop with a bus address",
       {{"QT_QPA_PLATFORM", {}},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"TMPDIR", {}}},
       {{"QT_QPA_PLATFORM", "xcb;wayland"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"TMPDIR", {}}}},
      {"desktop whose bus is found in the runtime folder",
       {{"QT_QPA_PLATFORM", {}},
        {"DBUS_SESSION_BUS_ADDRESS", {}},
        {"XDG_RUNTIME_DIR", withBus},
        {"TMPDIR", {}}},
       {{"QT_QPA_PLATFORM", "xcb;wayland"},
        {"DBUS_SESSION_BUS_ADDRESS", {}},
        {"XDG_RUNTIME_DIR", withBus},
        {"TMPDIR", {}}}},
      {"runtime folder without a bus",
       {{"QT_QPA_PLATFORM", {}},
        {"DBUS_SESSION_BUS_ADDRESS", {}},
        {"XDG_RUNTIME_DIR", "/nowhere"},
        {"TMPDIR", {}}},
       {{"QT_QPA_PLATFORM", "xcb;wayland"},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"XDG_RUNTIME_DIR", "/nowhere"},
        {"TMPDIR", {}}}},
      {"the user's own platform wins",
       {{"QT_QPA_PLATFORM", "wayland"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"TMPDIR", {}}},
       {{"QT_QPA_PLATFORM", "wayland"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"TMPDIR", {}}}},
  };
  for (const Case& c : cases) {
    Set(c.given);
    PrepareSessionEnvironment();
    EXPECT_EQ(Current(), c.expected) << c.session;
  }
}

namespace {

// What the process writes to its error stream while `action` runs, caught in `file`.
std::string ErrorStreamOf(const std::filesystem::path& file, const std::function<void()>& action) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int caught = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(caught, STDERR_FILENO);
  close(caught);
  action();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(SessionEnvironment, ABareStartSaysNothingOfTheRuntimeFolderItKeepsQtFromMaking) {
  TempDir dir;  // before the temporary folder becomes /dev/null
  Set({{"QT_QPA_PLATFORM", {}}, {"DBUS_SESSION_BUS_ADDRESS", {}}, {"XDG_RUNTIME_DIR", {}}});
  setenv("QT_FORCE_STDERR_LOGGING", "1", 1);  // warnings to the error stream, not the journal
  PrepareSessionEnvironment();
  QString runtime = "unset";
  const std::string said = ErrorStreamOf(dir.path() / "stderr", [&] {
    // Qt looks the folder up while it starts; it would print two warnings here.
    runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qWarning("any other warning");
  });
  unsetenv("QT_FORCE_STDERR_LOGGING");
  EXPECT_TRUE(runtime.isEmpty()) << runtime.toStdString();  // no folder made, none to use
  EXPECT_EQ(said.find("QStandardPaths"), std::string::npos) << said;
  EXPECT_NE(said.find("any other warning"), std::string::npos) << said;  // still heard
}
