// Things in a folder that have a name but are not regular files: a FIFO, a bound UNIX socket, a
// symbolic link to itself and one to nowhere. The socket's listener is closed at the end.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

class NotRegularFiles {
 public:
  explicit NotRegularFiles(const std::filesystem::path& folder)
      : fifo((folder / "fifo").string()),
        socket((folder / "socket").string()),
        loop((folder / "loop").string()),
        dangling((folder / "dangling").string()) {
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("bind failed");
    }
    if (symlink(loop.c_str(), loop.c_str()) != 0 ||
        symlink("/nonexistent/target", dangling.c_str()) != 0) {
      throw std::runtime_error("symlink failed");
    }
  }
  ~NotRegularFiles() {
    if (listener_ >= 0) close(listener_);
  }
  NotRegularFiles(const NotRegularFiles&) = delete;
  NotRegularFiles& operator=(const NotRegularFiles&) = delete;

  const std::string fifo, socket, loop, dangling;

 private:
  int listener_ = -1;
};
