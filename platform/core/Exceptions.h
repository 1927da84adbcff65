// The framework's exception classes: one base with a message, and the kinds the program tells
// apart. Messages are narrow text (bytes), like every string of the program.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file could not be opened for digesting (missing, not a regular file, no permission, ...).
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A read failed after the file was opened.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// The system refused to start a thread.
class EThread : public Exception {
 public:
  using Exception::Exception;
};
