// The environment the program gives Qt before it starts, for sessions of every kind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "SessionEnvironment.h"
#include "TempDir.h"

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

// A listening socket where a session bus would have it.
void MakeBusSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

}  // namespace

TEST_F(SessionEnvironment, TableOfSessions) {
  TempDir runtime;
  MakeBusSocket((runtime.path() / "bus").string());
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
