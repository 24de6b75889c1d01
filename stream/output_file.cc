// Named outputs written beside their target and put in place at the commit.
#include "stream/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

namespace pixstream {

namespace {

// The temporaries a signal must remove. A signal handler can reach nothing
// but static storage, so this one list is the process's; each open output
// holds one entry while it has a temporary.
constexpr int kCleanupSlots = 8;
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };
struct CleanupSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
CleanupSlot g_cleanup[kCleanupSlots];

int claim_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    int expected = kFree;
    if (g_cleanup[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_cleanup[i].path, path.c_str(), path.size() + 1);
      g_cleanup[i].state.store(kArmed);
      return i;
    }
  }
  return -1;  // more outputs open at once than entries: this one is not cleaned up
}

void release_slot(int slot) {
  if (slot >= 0) g_cleanup[slot].state.store(kFree);
}

extern "C" void remove_temporaries_and_reraise(int sig) {
  for (CleanupSlot& slot : g_cleanup) {
    if (slot.state.load() == kArmed) ::unlink(slot.path);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when the handler returns
}

bool write_fd(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The descriptor a name of a standard stream or of an open descriptor
// stands for ("/dev/stdout", "/dev/fd/3", "/proc/self/fd/3"), else -1.
int named_descriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string_view digits;
  for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.starts_with(prefix)) digits = std::string_view(path).substr(prefix.size());
  }
  if (digits.empty() || digits.size() > 6) return -1;
  int fd = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with its symbolic links followed to the file they end at (which
// need not exist); the path itself when a link cannot be read.
std::string follow_links(const std::string& path) {
  std::string p = path;
  char link[PATH_MAX];
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    const ssize_t n = ::readlink(p.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return p;
    std::string to(link, static_cast<size_t>(n));
    p = to[0] == '/' ? to : directory_of(p) + to;
  }
  return p;  // a loop: opening it reports ELOOP
}

// A short name for a new file in `dir`: ".pix" and six letters or digits,
// so that a temporary fits wherever its target's name does.
int create_temporary(const std::string& dir, const void* salt, std::string& name) {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(::getpid()) << 20) ^ reinterpret_cast<uintptr_t>(salt);
  for (int attempt = 0; attempt < 100; ++attempt) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    char letters[6];
    uint64_t y = x >> 16;
    for (char& c : letters) {
      c = kDigits[y % 36];
      y /= 36;
    }
    name = dir + ".pix" + std::string(letters, sizeof letters);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Copies the file `from` into `to` in place (emptied first).
bool copy_into(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!write_fd(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  const int saved = errno;
  ::close(in);
  if (::close(out) != 0 && ok) return false;
  errno = saved;
  return ok;
}

}  // namespace

FileId file_id(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

FileId file_id(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path) {
  discard();
  written_ = 0;
  copy_back_ = false;
  if (const int named = named_descriptor(path); named >= 0) {
    fd_ = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
    return fd_ >= 0;
  }
  target_ = follow_links(path);
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe: written as it comes.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0;
  }
  // A file without any write permission is refused even where the user
  // could override it.
  if (exists && (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0)) {
    errno = EACCES;
    return false;
  }
  // The temporary is made and entered in the cleanup list with the signals
  // held back, so that no signal can come between the two and leave it.
  sigset_t held, before;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  const int fd = create_temporary(directory_of(target_), this, temp_);
  if (fd >= 0) slot_ = claim_slot(temp_);
  const int saved = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  if (fd < 0) {
    temp_.clear();
    return false;
  }
  if (exists) {
    // The new file takes the old one's owner and mode; a file with other
    // links keeps its inode, and gets the new contents copied in.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give: the owner stays the user's.
    }
    ::fchmod(fd, st.st_mode & 07777);
    copy_back_ = st.st_nlink > 1;
  }
  fd_ = fd;
  return true;
}

bool OutputFile::write_all(const char* data, size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (!write_fd(fd_, data, size)) return false;
  written_ += size;
  return true;
}

bool OutputFile::commit() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int saved = errno;
    discard();
    errno = saved;
    return false;
  }
  if (temp_.empty()) return true;
  const bool ok = copy_back_ ? copy_into(temp_, target_) : ::rename(temp_.c_str(), target_.c_str()) == 0;
  const int saved = errno;
  if (!ok || copy_back_) ::unlink(temp_.c_str());
  release_slot(slot_);
  slot_ = -1;
  temp_.clear();
  errno = saved;
  return ok;
}

void OutputFile::discard() {
  const int saved = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  release_slot(slot_);
  slot_ = -1;
  errno = saved;
}

void remove_temporaries_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_reraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace pixstream
