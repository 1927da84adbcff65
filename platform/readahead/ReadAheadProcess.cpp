#include "platform/readahead/ReadAheadProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/readahead/PageCacheWarmer.h"
#include "platform/readahead/ReadAheadRecords.h"

namespace {

ReadAheadProcess* started = nullptr;

// 16 helpers (kFilesAhead has the measurement), parts of 4 MiB, 64 MiB ahead at most: with these,
// bench/slow_storage_bench.py at 5 ms a request took 1.78 s for one 256 MiB file and 6.91 s for
// four, within 0.13 s and 0.43 s of 16 readers alone (md5sum 3.28 s and 12.72 s): a larger cap
// has little left to win, and 64 MiB is a tenth of a second of digest in the page cache.
constexpr WarmingLimits kLimits{16, 64ull << 20, 4ull << 20};

[[noreturn]] void RunChild(int socket, pid_t parent) {
  // Goes when the program goes, also when it is killed; the socket's end says so too.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
  prctl(PR_SET_NAME, "sumvane-ahead");
  // Holds none of the launcher's descriptors (a pipe it waits on, a terminal).
  const int own = fcntl(socket, F_DUPFD_CLOEXEC, 3);
  if (own < 0) _exit(0);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  for (int fd = 0; fd < 3; ++fd) null >= 0 ? dup2(null, fd) : close(fd);
  close_range(3, static_cast<unsigned>(own) - 1, 0);
  close_range(static_cast<unsigned>(own) + 1, ~0u, 0);
  // Its helpers run only on a CPU nothing else wants: reading files already in the page cache
  // they would take CPU from the digest and the window (on 2 vCPUs there is none to spare),
  // and where they wait for the storage they need none.
  const sched_param idle{};
  sched_setscheduler(0, SCHED_IDLE, &idle);
  WarmPageCache(own, kLimits);
  _exit(0);
}

}  // namespace

void ReadAheadProcess::Start() {
  int sockets[2];
  if (started || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) return;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(sockets[0]);
    RunChild(sockets[1], parent);
  }
  close(sockets[1]);
  if (child < 0) {
    close(sockets[0]);
    return;
  }
  started = new ReadAheadProcess(sockets[0]);
}

ReadAheadProcess* ReadAheadProcess::Started() {
  return started;
}

bool ReadAheadProcess::Starting(const std::string& front) {
  ++front_;
  // A datagram per file would cost a system call per small file; the child is told again once
  // half of what it was named has been reached (or at the first progress step of a big file).
  if (gone_ || named_ >= front_ + kFilesAhead / 2) return false;
  if (front_ > named_) {
    AppendRecord(datagram_, ReadAheadRecord::Queued, front_, 0, front);
    named_ = front_;
  }
  return true;
}

void ReadAheadProcess::Tell(uint64_t position, const std::vector<std::string>& behind) {
  if (gone_) return;
  for (size_t i = 0; i < behind.size(); ++i) {
    const uint64_t serial = front_ + 1 + i;
    if (serial <= named_) continue;
    if (datagram_.size() + sizeof(ReadAheadHeader) * 2 + behind[i].size() > kMaxReadAheadDatagram)
      break;  // named with a later datagram
    AppendRecord(datagram_, ReadAheadRecord::Queued, serial, 0, behind[i]);
    named_ = serial;
  }
  AppendRecord(datagram_, ReadAheadRecord::Front, front_, position);
  if (send(socket_, datagram_.data(), datagram_.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
      errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) {
    gone_ = true;  // the child has gone: nothing more to tell
  }
  datagram_.clear();
}
