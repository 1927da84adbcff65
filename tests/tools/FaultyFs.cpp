// A file system (FUSE) whose files fail in the ways real ones do, but only for the program under
// test: the real-session tests mount it, drop its files onto the real program and compare the
// result lines with md5sum of the same files, which md5sum reads without faults.
//   faulty_fs --pid PID --files LIST MOUNTPOINT [FUSE OPTIONS]
// Faults apply to the reads and opens of process PID (all its threads); every other process
// reads the bytes the file holds. Every file is opened with direct_io, so each read reaches this
// program as the caller made it, uncached. LIST has a line per file:
//   NAME BYTES SIZE FAULT [ARGUMENT]
// BYTES is what the file holds (a pattern of its own), SIZE what it reports ("-": BYTES). FAULT:
//   none
//   eio-after N      reads from byte N on fail with EIO
//   eio-always       every read fails with EIO
//   eio-once         the first read fails with EIO
//   short N          every read delivers at most N bytes
//   eintr N          the first N reads fail with EINTR
//   eintr-always     every read fails with EINTR
//   eagain N         the first N reads made on a non-blocking descriptor fail with EAGAIN, as
//                    a file system that honours the flag answers while its data is not ready
//   open-error E     the open fails with E (EACCES or EIO)
//   hang S           the first read waits S seconds; interrupted (the caller got a signal, or
//                    is being killed), it gives up at once with EINTR
//   hang-deaf S      the same, but the wait ignores interrupts, as many file systems' do
// What happens is printed, a line each: "hang NAME", "interrupted NAME", "nonblocking NAME" for
// a read of PID's on a non-blocking descriptor.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ServedFile {
  std::string name;
  uint64_t bytes = 0;
  uint64_t size = 0;
  std::string fault = "none";
  uint64_t argument = 0;
  uint64_t seed = 0;
  // What PID's reads have met so far (under the lock).
  uint64_t reads = 0;
  uint64_t nonBlockingReads = 0;
};

pid_t target = 0;
std::vector<ServedFile> files;
std::mutex lock;
std::map<pid_t, bool> isTarget;  // by thread id: FUSE names the calling thread

void Say(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool FromTarget() {
  const pid_t caller = fuse_get_context()->pid;
  {
    std::lock_guard<std::mutex> guard(lock);
    const auto known = isTarget.find(caller);
    if (known != isTarget.end()) return known->second;
  }
  bool found = false;
  std::ifstream status("/proc/" + std::to_string(caller) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Tgid:", 0) == 0) {
      found = std::atol(line.c_str() + 5) == target;
      break;
    }
  }
  std::lock_guard<std::mutex> guard(lock);
  isTarget[caller] = found;
  return found;
}

ServedFile* FileAt(const char* path) {
  for (auto& file : files) {
    if (path[0] == '/' && file.name == path + 1) return &file;
  }
  return nullptr;
}

// The file's own bytes: the same for every reader and every read.
uint8_t ByteAt(uint64_t seed, uint64_t offset) {
  uint64_t x = (offset >> 3) * 0x9E3779B97F4A7C15ull ^ seed;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<uint8_t>(x >> ((offset & 7) * 8));
}

// Waits `seconds`; if `heedInterrupts`, gives up (false) once the request is interrupted.
bool Hang(const ServedFile& file, uint64_t seconds, bool heedInterrupts) {
  Say("hang " + file.name);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (heedInterrupts && fuse_interrupted()) {
      Say("interrupted " + file.name);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The fault that PID's read meets, as a negative errno, or 0 to serve it (`most` then caps it).
int FaultOfRead(ServedFile& file, int flags, off_t offset, size_t& most) {
  uint64_t reads, nonBlocking = 0;
  const bool blocking = (flags & O_NONBLOCK) == 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    reads = ++file.reads;
    if (!blocking) nonBlocking = ++file.nonBlockingReads;
  }
  if (!blocking) Say("nonblocking " + file.name);
  const std::string& fault = file.fault;
  const uint64_t n = file.argument;
  if (fault == "eio-always" || (fault == "eio-once" && reads == 1)) return -EIO;
  if (fault == "eio-after") {
    if (static_cast<uint64_t>(offset) >= n) return -EIO;
    most = std::min<uint64_t>(most, n - offset);
  }
  if (fault == "short") most = std::min<uint64_t>(most, n);
  if (fault == "eintr-always" || (fault == "eintr" && reads <= n)) return -EINTR;
  if (fault == "eagain" && !blocking && nonBlocking <= n) return -EAGAIN;
  if ((fault == "hang" || fault == "hang-deaf") && reads == 1 && !Hang(file, n, fault == "hang")) {
    return -EINTR;
  }
  return 0;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  const ServedFile* file = FileAt(path);
  if (!file) return -ENOENT;
  info->st_mode = S_IFREG | 0444;
  info->st_nlink = 1;
  info->st_size = static_cast<off_t>(file->size);
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  for (const auto& file : files) fill(buffer, file.name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int Open(const char* path, fuse_file_info* info) {
  const ServedFile* file = FileAt(path);
  if (!file) return -ENOENT;
  if ((info->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  if (file->fault == "open-error" && FromTarget()) return -static_cast<int>(file->argument);
  info->direct_io = 1;
  info->fh = static_cast<uint64_t>(file - files.data());
  return 0;
}

int Read(const char*, char* buffer, size_t count, off_t offset, fuse_file_info* info) {
  ServedFile& file = files[info->fh];
  size_t most = count;
  if (FromTarget()) {
    const int fault = FaultOfRead(file, info->flags, offset, most);
    if (fault != 0) return fault;
  }
  if (static_cast<uint64_t>(offset) >= file.bytes) return 0;
  const size_t n = std::min<uint64_t>(most, file.bytes - offset);
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(ByteAt(file.seed, offset + i));
  return static_cast<int>(n);
}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->direct_io = 1;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  return nullptr;
}

uint64_t ErrnoNamed(const std::string& name) {
  if (name == "EACCES") return EACCES;
  if (name == "EIO") return EIO;
  return std::strtoull(name.c_str(), nullptr, 10);
}

bool ReadList(const char* path) {
  std::ifstream list(path);
  if (!list) return false;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    ServedFile file;
    std::string size, argument;
    if (!(fields >> file.name >> file.bytes >> size >> file.fault)) continue;
    fields >> argument;
    file.size = size == "-" ? file.bytes : std::strtoull(size.c_str(), nullptr, 10);
    file.argument = file.fault == "open-error" ? ErrnoNamed(argument)
                                               : std::strtoull(argument.c_str(), nullptr, 10);
    file.seed = std::hash<std::string>()(file.name);
    files.push_back(file);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> fuseArguments = {argv[0]};
  const char* list = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pid") == 0 && i + 1 < argc) {
      target = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
      list = argv[++i];
    } else {
      fuseArguments.push_back(argv[i]);
    }
  }
  if (target <= 0 || !list || !ReadList(list)) {
    std::fprintf(stderr, "usage: faulty_fs --pid PID --files LIST MOUNTPOINT [FUSE OPTIONS]\n");
    return 2;
  }
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.init = Init;
  return fuse_main(static_cast<int>(fuseArguments.size()), fuseArguments.data(), &operations,
                   nullptr);
}
