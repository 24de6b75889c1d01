// The C calls: each splits its switches, refuses the words that would name a
// file, and runs the program's own entry on memory: the input read from the
// caller's bytes, the standard output and the standard error collected and
// handed back in malloc'd buffers.
#include "pix/pix.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/cli.h"
#include "dis/cli.h"
#include "pix/switches.h"
#include "render/cli/cli.h"
#include "stream/stream.h"

#ifndef PIX_VERSION
#error "PIX_VERSION is set by the build"
#endif

namespace {

// A call's outcome: the status and the two outputs, moved into the caller's
// buffers at the end.
class Outcome {
 public:
  Outcome(pix_buffer* output, pix_buffer* messages) : output_(output), messages_(messages) {
    clear(output_);
    clear(messages_);
  }

  std::string output;
  std::string messages;

  // Hands both outputs over; -1 (and empty buffers) when they cannot be.
  int finish(int status) {
    if (!give(output, output_) || !give(messages, messages_)) {
      pix_free(output_);
      pix_free(messages_);
      return -1;
    }
    return status;
  }

  // The library itself could not run the call: -1, and the reason as the
  // messages when there is room for them.
  int fail(std::string_view call, std::string_view reason) noexcept {
    pix_free(output_);
    pix_free(messages_);
    output_taken_ = false;
    try {
      output.clear();
      messages.assign(call).append(": ").append(reason).push_back('\n');
      if (give(std::string(), output_) && give(messages, messages_)) return -1;
    } catch (const std::bad_alloc&) {
    }
    pix_free(output_);
    pix_free(messages_);
    return -1;
  }

  // A buffer malloc'd elsewhere (size bytes and a NUL) taken over as the output.
  void take_output(char* data, size_t size) {
    if (output_ == nullptr) {
      std::free(data);
      return;
    }
    output_->data = reinterpret_cast<unsigned char*>(data);
    output_->size = size;
    output_taken_ = true;
  }

 private:
  static void clear(pix_buffer* b) {
    if (b != nullptr) *b = pix_buffer{nullptr, 0};
  }

  bool give(const std::string& text, pix_buffer* b) {
    if (b == nullptr) return true;
    if (b == output_ && output_taken_) return true;
    auto* data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    if (data == nullptr) return false;
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = 0;
    *b = pix_buffer{data, text.size()};
    return true;
  }

  pix_buffer* output_;
  pix_buffer* messages_;
  bool output_taken_ = false;
};

// Why the library itself could not run a call.
struct CallFailure {
  std::string reason;
};

// Runs `body` (which answers the status), turning what escapes it into -1.
template <typename Body>
int guarded(std::string_view call, Outcome& outcome, Body body) {
  try {
    return outcome.finish(body());
  } catch (const CallFailure& f) {
    return outcome.fail(call, f.reason);
  } catch (const std::bad_alloc&) {
    return outcome.fail(call, "out of memory");
  } catch (const std::exception& e) {
    return outcome.fail(call, e.what());
  } catch (...) {
    return outcome.fail(call, "unexpected failure");
  }
}

// A FILE that collects what is written into memory (size bytes and a NUL,
// malloc'd), for the renderer's standard output and standard error.
class MemoryFile {
 public:
  MemoryFile() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryFile() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::FILE* get() const { return file_; }
  // Closes the file; the bytes written are then the caller's to free.
  char* release(size_t* size) {
    if (file_ != nullptr && std::fclose(file_) != 0) {
      file_ = nullptr;
      throw std::bad_alloc();
    }
    file_ = nullptr;
    char* data = data_;
    data_ = nullptr;
    *size = size_;
    if (data == nullptr) throw std::bad_alloc();
    return data;
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// A file descriptor of an anonymous file in memory holding the given bytes,
// read from its start: the renderer's standard input.
class MemoryInputFile {
 public:
  MemoryInputFile(const unsigned char* data, size_t size) : fd_(memfd_create("pix-code", MFD_CLOEXEC)) {
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = errno != 0 ? errno : ENOSPC;
        return;
      }
      done += static_cast<size_t>(n);
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0) error_ = errno;
  }
  ~MemoryInputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryInputFile(const MemoryInputFile&) = delete;
  MemoryInputFile& operator=(const MemoryInputFile&) = delete;

  int fd() const { return fd_; }
  // 0, or why the bytes could not be put in place.
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

bool null_input(const void* data, size_t size) { return data == nullptr && size != 0; }

}  // namespace

extern "C" {

int pix_assemble(const char* source, size_t size, const char* switches, pix_buffer* code,
                 pix_buffer* messages) {
  Outcome outcome(code, messages);
  return guarded("pix_assemble", outcome, [&]() -> int {
    if (null_input(source, size)) throw CallFailure{"no source (a null pointer)"};
    const std::vector<std::string> words = pix::split_switches(switches);
    if (const std::string refused = pix::refused_assembler_word(words); !refused.empty()) {
      outcome.messages = pix::refusal("pix_assemble", refused);
      return 1;
    }
    std::vector<const char*> argv{"pixasm"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    pixasm::InputStream input(std::string_view(size != 0 ? source : "", size));
    pixasm::OutputStream out(&outcome.output);
    pixasm::OutputStream err(&outcome.messages);
    pixasm::ExitStatus status =
        pixasm::run_pixasm(static_cast<int>(argv.size() - 1), argv.data(), input, out, err);
    out.flush();
    err.flush();
    return static_cast<int>(status);
  });
}

int pix_list(const unsigned char* code, size_t size, const char* switches, pix_buffer* listing,
             pix_buffer* messages) {
  Outcome outcome(listing, messages);
  return guarded("pix_list", outcome, [&]() -> int {
    if (null_input(code, size)) throw CallFailure{"no code (a null pointer)"};
    std::vector<std::string> words = pix::split_switches(switches);
    if (const std::string refused = pix::refused_lister_word(words); !refused.empty()) {
      outcome.messages = pix::refusal("pix_list", refused);
      return 1;
    }
    words.insert(words.begin(), "pixdis");
    words.push_back("-");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pixstream::MemoryInput in(std::string_view(reinterpret_cast<const char*>(size != 0 ? code : nullptr), size));
    pixstream::StringOutput out;
    pixstream::StringOutput err;
    const int status = pixdis::run_pixdis(static_cast<int>(words.size()), argv.data(), in, out, err);
    outcome.output = std::move(out.text);
    outcome.messages = std::move(err.text);
    return status;
  });
}

int pix_render(const unsigned char* code, size_t size, const char* switches, pix_buffer* picture,
               pix_buffer* messages) {
  Outcome outcome(picture, messages);
  return guarded("pix_render", outcome, [&]() -> int {
    if (null_input(code, size)) throw CallFailure{"no code (a null pointer)"};
    std::vector<std::string> words = pix::split_switches(switches);
    if (const std::string refused = pix::refused_renderer_word(words); !refused.empty()) {
      outcome.messages = pix::refusal("pix_render", refused);
      return 1;
    }
    words.insert(words.begin(), {"-o", "-"});
    words.push_back("-");
    MemoryInputFile in(code, size);
    if (in.error() != 0) throw CallFailure{std::string("no memory file for the code: ") + std::strerror(in.error())};
    MemoryFile out;
    MemoryFile err;
    if (out.get() == nullptr || err.get() == nullptr) throw std::bad_alloc();
    const int status = pixrender::run_pixrender(words, in.fd(), out.get(), err.get());
    size_t out_size = 0;
    char* out_data = out.release(&out_size);
    outcome.take_output(out_data, out_size);
    size_t err_size = 0;
    char* err_data = err.release(&err_size);
    outcome.messages.assign(err_data, err_size);
    std::free(err_data);
    return status;
  });
}

void pix_free(pix_buffer* buffer) {
  if (buffer == nullptr) return;
  std::free(buffer->data);
  buffer->data = nullptr;
  buffer->size = 0;
}

const char* pix_version(void) { return PIX_VERSION; }

}  // extern "C"
