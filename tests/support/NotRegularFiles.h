// Things in a folder that have a name but are not regular files: a FIFO, a bound UNIX socket, a
// symbolic link to itself and one to nowhere. The socket is closed at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/BoundSocket.h"

class NotRegularFiles {
 public:
  explicit NotRegularFiles(const std::filesystem::path& folder)
      : fifo((folder / "fifo").string()),
        socket((folder / "socket").string()),
        loop((folder / "loop").string()),
        dangling((folder / "dangling").string()),
        listener_(MakeFifoThenBind(fifo, socket)) {
    if (symlink(loop.c_str(), loop.c_str()) != 0 ||
        symlink("/nonexistent/target", dangling.c_str()) != 0) {
      throw std::runtime_error("symlink failed");
    }
  }
  NotRegularFiles(const NotRegularFiles&) = delete;
  NotRegularFiles& operator=(const NotRegularFiles&) = delete;

  const std::string fifo, socket, loop, dangling;

 private:
  static BoundSocket MakeFifoThenBind(const std::string& fifo, const std::string& socket) {
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    return BoundSocket(socket);
  }
  BoundSocket listener_;
};
