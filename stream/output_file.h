// Named outputs that never destroy data, shared by the three programs.
//
// A regular file (or a name not yet taken) is written into a new file beside
// it, which replaces it only when the program commits the output: a run that
// fails, a full disk or a signal leaves the old file as it was. The new file
// takes the old one's mode (and owner, where allowed); a file with other hard
// links is copied into in place at the commit, so that every link sees the
// new contents. A symbolic link is written through: its target is replaced.
// A file that may not be written is refused (EACCES), as copying onto it
// would be. Devices, pipes and the standard streams by name (/dev/stdout,
// /dev/fd/N) are written directly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "stream/stream.h"

namespace pixstream {

// A file by its device and inode.
struct FileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;

  // Both name one existing file.
  bool same_as(const FileId& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

// The file a path names, links followed; exists is false when there is none.
FileId file_id(const std::string& path);
// The file open on a descriptor; exists is false for a closed descriptor.
FileId file_id(int fd);

class OutputFile final : public ByteOutput {
 public:
  OutputFile() = default;
  // An output not committed is discarded.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing (an output still open is discarded first).
  // False with errno set when it cannot be opened: EACCES for a file that
  // may not be written, EISDIR for a directory.
  bool open(const std::string& path);
  bool write_all(const char* data, size_t size) override;

  // The output is complete: it is closed and replaces the file it was
  // opened for. False with errno set when that fails; the old file is then
  // as it was and the new one is gone.
  bool commit();
  // The output is dropped: a new file is removed and the old one kept (what
  // went straight into a device or a pipe stays written).
  void discard();

  bool is_open() const { return fd_ >= 0; }
  // Bytes written since open.
  uint64_t written() const { return written_; }
  // The descriptor written (for writers that need one of their own: dup it).
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string target_;     // the file replaced at the commit, links resolved
  std::string temp_;       // empty when written directly
  bool copy_back_ = false;  // the target has other links: copied into in place
  int slot_ = -1;          // the temporary's entry in the signal clean-up list
  uint64_t written_ = 0;
};

// From now on SIGINT, SIGTERM and SIGHUP remove the temporaries of the open
// outputs, then end the process with the signal as before (a signal that
// was ignored stays ignored). For a program's main; a library leaves the
// process's signals alone.
void remove_temporaries_on_signals();

}  // namespace pixstream
