// A file system (FUSE) whose files fail in the ways real ones do, but only for the program under
// test, and whose every request can be made slow, as on a network share: the real-session tests
// mount it, drop its files onto the real program and compare the result lines with md5sum of the
// same files, which md5sum reads without faults; the benchmarks time the program and md5sum on it.
//   faulty_fs --pid PID --files LIST [--backing DIR] [--delay MS] [--cache SECONDS]
//             MOUNTPOINT [FUSE OPTIONS]
// Faults apply to the reads and opens of process PID (all its threads) and of the processes it
// started; each of these processes meets them on its own (its own first read, ...). Every other
// process reads the bytes the file holds. LIST has a line per file:
//   NAME BYTES SIZE FAULT [ARGUMENT]
// BYTES is what the file holds (a pattern of its own), SIZE what it reports ("-": BYTES); BYTES
// "backing" makes it DIR's file NAME instead, read through with the fault. FAULT:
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
//   hang-open S      every open waits S seconds, giving up when interrupted
// --backing DIR serves DIR's files beside LIST's, read and written through, so that a test can
// change one through the mount while the program reads it. --delay MS: each lookup (attribute
// request), open and read of any process waits MS ms before it is answered, lookups in one folder
// in parallel. --cache SECONDS: DIR's files are served as a network file system caching for that
// long serves them (pages kept in the page cache from one open to the next, names and attributes
// cached); without it every request reaches this program (direct_io, nothing cached). LIST's own
// files are always served direct_io.
// What happens is printed, a line each: "hang NAME", "interrupted NAME", "nonblocking NAME" for
// a read of PID's on a non-blocking descriptor; " child" is added where one of PID's children
// met it.
// 3.12 at least: below it fuse_loop_mt reads the loop configuration as the older, shorter one,
// which leaves 10 threads at most and ends each as soon as it goes idle.
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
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

// What one of the faulted processes' reads have met so far in one file.
struct ReadsMet {
  uint64_t reads = 0;
  uint64_t nonBlockingReads = 0;
};

struct ServedFile {
  std::string name;
  bool backed = false;  // DIR's file of that name
  uint64_t bytes = 0;
  uint64_t size = 0;
  std::string fault = "none";
  uint64_t argument = 0;
  uint64_t seed = 0;
  std::map<pid_t, ReadsMet> met;  // by process, under the lock
};

pid_t target = 0;
std::vector<ServedFile> files;
std::string backing;  // DIR, or "" for none
int delayMs = 0;
double cacheSeconds = 0;
std::mutex lock;
std::map<pid_t, pid_t> faultedProcess;  // by thread id (FUSE names the calling thread): the
                                        // process that meets the faults, or 0
// A file handle of DIR's files has this bit set, and the descriptor below it; LIST's files'
// handles are their index.
constexpr uint64_t kBackedHandle = 1ull << 62;

void Say(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The "Tgid:" (the process) and "PPid:" (its parent) of thread or process `id`.
bool ProcessAndParent(pid_t id, pid_t& process, pid_t& parent) {
  std::ifstream status("/proc/" + std::to_string(id) + "/status");
  process = parent = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Tgid:", 0) == 0) process = std::atoi(line.c_str() + 5);
    if (line.rfind("PPid:", 0) == 0) parent = std::atoi(line.c_str() + 5);
  }
  return process > 0;
}

// The process of the calling thread where it is PID or one that PID started (however deep),
// else 0.
pid_t FaultedProcess() {
  const pid_t caller = fuse_get_context()->pid;
  {
    std::lock_guard<std::mutex> guard(lock);
    const auto known = faultedProcess.find(caller);
    if (known != faultedProcess.end()) return known->second;
  }
  pid_t process = 0, parent = 0, found = 0;
  if (ProcessAndParent(caller, process, parent)) {
    for (pid_t up = process; up > 1 && !found;) {
      if (up == target) found = process;
      pid_t ignored;
      if (!ProcessAndParent(up, ignored, up)) break;
    }
  }
  std::lock_guard<std::mutex> guard(lock);
  faultedProcess[caller] = found;
  return found;
}

// How the log names who met a fault.
std::string Who(pid_t process) {
  return process == target ? "" : " child";
}

void Delay() {
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

std::string BackingPath(const char* path) {
  return backing + path;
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
bool Hang(const ServedFile& file, pid_t process, uint64_t seconds, bool heedInterrupts) {
  Say("hang " + file.name + Who(process));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (heedInterrupts && fuse_interrupted()) {
      Say("interrupted " + file.name + Who(process));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The fault that a read of `process` meets, as a negative errno, or 0 to serve it (`most` then
// caps it).
int FaultOfRead(ServedFile& file, pid_t process, int flags, off_t offset, size_t& most) {
  uint64_t reads, nonBlocking = 0;
  const bool blocking = (flags & O_NONBLOCK) == 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    ReadsMet& met = file.met[process];
    reads = ++met.reads;
    if (!blocking) nonBlocking = ++met.nonBlockingReads;
  }
  if (!blocking) Say("nonblocking " + file.name + Who(process));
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
  if ((fault == "hang" || fault == "hang-deaf") && reads == 1 &&
      !Hang(file, process, n, fault == "hang")) {
    return -EINTR;
  }
  return 0;
}

int Failed(int result) {
  return result < 0 ? -errno : 0;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* fi) {
  Delay();
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  const ServedFile* file = FileAt(path);
  if (file && !file->backed) {
    info->st_mode = S_IFREG | 0444;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(file->size);
    return 0;
  }
  if (backing.empty()) return -ENOENT;
  if (fi && (fi->fh & kBackedHandle)) return Failed(fstat(static_cast<int>(fi->fh), info));
  return Failed(lstat(BackingPath(path).c_str(), info));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  for (const auto& file : files) {
    if (!file.backed) fill(buffer, file.name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
  }
  if (DIR* dir = backing.empty() ? nullptr : opendir(backing.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags{});
      }
    }
    closedir(dir);
  }
  return 0;
}

int Open(const char* path, fuse_file_info* info) {
  Delay();
  ServedFile* file = FileAt(path);
  if (const pid_t process = file ? FaultedProcess() : 0) {
    if (file->fault == "open-error") return -static_cast<int>(file->argument);
    if (file->fault == "hang-open" && !Hang(*file, process, file->argument, true)) return -EINTR;
  }
  if (file && !file->backed) {
    if ((info->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    info->direct_io = 1;
    info->fh = static_cast<uint64_t>(file - files.data());
    return 0;
  }
  if (backing.empty()) return -ENOENT;
  const int fd = open(BackingPath(path).c_str(), info->flags & (O_ACCMODE | O_APPEND | O_TRUNC));
  if (fd < 0) return -errno;
  info->fh = kBackedHandle | static_cast<uint64_t>(fd);
  info->direct_io = cacheSeconds <= 0;
  info->keep_cache = cacheSeconds > 0;
  return 0;
}

int Read(const char* path, char* buffer, size_t count, off_t offset, fuse_file_info* info) {
  Delay();
  // A backed file read under a name of its own since (deleted or replaced while open) meets no
  // fault; its faults come at the first read anyway.
  ServedFile* file = info->fh & kBackedHandle ? FileAt(path) : &files[info->fh];
  size_t most = count;
  if (const pid_t process = file ? FaultedProcess() : 0) {
    const int fault = FaultOfRead(*file, process, info->flags, offset, most);
    if (fault != 0) return fault;
  }
  if (info->fh & kBackedHandle) {
    const ssize_t n = pread(static_cast<int>(info->fh & ~kBackedHandle), buffer, most, offset);
    return n < 0 ? -errno : static_cast<int>(n);
  }
  if (static_cast<uint64_t>(offset) >= file->bytes) return 0;
  const size_t n = std::min<uint64_t>(most, file->bytes - offset);
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(ByteAt(file->seed, offset + i));
  return static_cast<int>(n);
}

// DIR's files only, for tests that change a file through the mount while it is read.
int Write(const char*, const char* buffer, size_t count, off_t offset, fuse_file_info* info) {
  if (!(info->fh & kBackedHandle)) return -EACCES;
  const ssize_t n = pwrite(static_cast<int>(info->fh & ~kBackedHandle), buffer, count, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* info) {
  if (info->fh & kBackedHandle) close(static_cast<int>(info->fh & ~kBackedHandle));
  return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info* info) {
  if (backing.empty()) return -EACCES;
  if (info && (info->fh & kBackedHandle)) {
    return Failed(ftruncate(static_cast<int>(info->fh & ~kBackedHandle), size));
  }
  return Failed(truncate(BackingPath(path).c_str(), size));
}

int Unlink(const char* path) {
  return backing.empty() ? -EACCES : Failed(unlink(BackingPath(path).c_str()));
}

// Also how the library hides a file deleted or replaced while open (.fuse_hidden*), so that
// its descriptors still reach it.
int Rename(const char* from, const char* to, unsigned int flags) {
  if (backing.empty() || flags != 0) return -EINVAL;
  return Failed(rename(BackingPath(from).c_str(), BackingPath(to).c_str()));
}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->attr_timeout = cacheSeconds;
  config->entry_timeout = cacheSeconds;
  config->negative_timeout = 0;
  return nullptr;
}

// libfuse 3.14 never passes FUSE_PARALLEL_DIROPS on to the kernel, whatever the file system
// asks for, so the kernel answers one lookup in a folder at a time; the many files of a network
// share are looked up side by side. The session's writes are this program's, so the flag goes
// into the answer to the kernel's INIT, libfuse's first write.
ssize_t WriteToKernel(int fd, iovec* parts, int count, void*) {
  static bool initAnswered = false;
  if (!initAnswered && count >= 2 && parts[1].iov_len >= offsetof(fuse_init_out, flags) + 4) {
    static_cast<fuse_init_out*>(parts[1].iov_base)->flags |= FUSE_PARALLEL_DIROPS;
  }
  initAnswered = true;
  return writev(fd, parts, count);
}

ssize_t ReadFromKernel(int fd, void* buffer, size_t size, void*) {
  return read(fd, buffer, size);
}

// fuse_main's steps, with the writes above and enough threads that every request of many
// readers waits out its delay side by side (fuse_main keeps libfuse's default of 10).
int Serve(int argc, char** argv, const fuse_operations& operations) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  fuse_cmdline_opts options;
  if (fuse_parse_cmdline(&args, &options) != 0 || !options.mountpoint) return 2;
  int result = 3;
  if (fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr)) {
    fuse_session* session = fuse_get_session(fs);
    const fuse_custom_io io = {WriteToKernel, ReadFromKernel, nullptr, nullptr};
    if (fuse_mount(fs, options.mountpoint) == 0) {
      if (fuse_session_custom_io(session, &io, fuse_session_fd(session)) == 0 &&
          fuse_daemonize(options.foreground) == 0 && fuse_set_signal_handlers(session) == 0) {
        fuse_loop_config* loop = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(loop, 256);
        result = fuse_loop_mt(fs, loop) == 0 ? 0 : 8;
        fuse_loop_cfg_destroy(loop);
        fuse_remove_signal_handlers(session);
      }
      fuse_unmount(fs);
    }
    fuse_destroy(fs);
  }
  free(options.mountpoint);
  fuse_opt_free_args(&args);
  return result;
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
    std::string bytes;
    if (!(fields >> file.name >> bytes >> size >> file.fault)) continue;
    fields >> argument;
    file.backed = bytes == "backing";
    file.bytes = file.backed ? 0 : std::strtoull(bytes.c_str(), nullptr, 10);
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
    } else if (std::strcmp(argv[i], "--backing") == 0 && i + 1 < argc) {
      backing = argv[++i];
    } else if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) {
      delayMs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
      cacheSeconds = std::atof(argv[++i]);
    } else {
      fuseArguments.push_back(argv[i]);
    }
  }
  if (target <= 0 || !list || !ReadList(list)) {
    std::fprintf(stderr,
                 "usage: faulty_fs --pid PID --files LIST [--backing DIR] [--delay MS] "
                 "[--cache SECONDS] MOUNTPOINT [FUSE OPTIONS]\n");
    return 2;
  }
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.release = Release;
  operations.truncate = Truncate;
  operations.unlink = Unlink;
  operations.rename = Rename;
  operations.init = Init;
  return Serve(static_cast<int>(fuseArguments.size()), fuseArguments.data(), operations);
}
