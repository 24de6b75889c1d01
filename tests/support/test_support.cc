/*
 * Supports the tests with conversions between bytes and hex text, a runner for child programs and
 * helpers for temporary files. What hex prints, bytes reads back. run_program forks, feeds the
 * child's input and collects both outputs in one poll loop, then reaps the child and returns its
 * status. A failed pipe, fork or mkdtemp throws, while a program that can't be started shows only
 * as an exit status.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string bytes(std::string_view text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    int d = hex_digit(c);
    // A gap is allowed between bytes but not inside one: "0E0F 41" is three bytes, while "4 1"
    // throws.
    if (d < 0) {
      if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(text));
      continue;
    }
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(text));
  return out;
}

std::string hex(std::string_view data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    if (i) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      std::string_view input, const std::string& cwd) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of in_pipe[1], or its own input would never reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; 127 marks that, and 126 a failed chdir.
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // If the child exits without reading all its input, write must fail with EPIPE instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);

  RunResult r;
  size_t written = 0;
  bool in_open = true;
  if (input.empty()) {
    close(in_pipe[1]);
    in_open = false;
  } else {
    // A blocking write of a large input could hang while the child waits for its full output pipe
    // to be read.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open || in_open) {
    pollfd fds[3];
    int n = 0;
    // Slots in fds, which shift as pipes close; -1 means not polled in this round.
    int io = -1, oo = -1, eo = -1;
    if (in_open) { io = n; fds[n++] = {in_pipe[1], POLLOUT, 0}; }
    if (out_open) { oo = n; fds[n++] = {out_pipe[0], POLLIN, 0}; }
    if (err_open) { eo = n; fds[n++] = {err_pipe[0], POLLIN, 0}; }
    if (poll(fds, n, -1) < 0) continue;
    if (io >= 0 && fds[io].revents) {
      ssize_t k = write(in_pipe[1], input.data() + written, input.size() - written);
      if (k > 0) written += static_cast<size_t>(k);
      if (k < 0 || written == input.size()) { close(in_pipe[1]); in_open = false; }
    }
    if (oo >= 0 && fds[oo].revents) {
      ssize_t k = read(out_pipe[0], buf, sizeof buf);
      if (k > 0) r.out.append(buf, static_cast<size_t>(k)); else { close(out_pipe[0]); out_open = false; }
    }
    if (eo >= 0 && fds[eo].revents) {
      ssize_t k = read(err_pipe[0], buf, sizeof buf);
      if (k > 0) r.err.append(buf, static_cast<size_t>(k)); else { close(err_pipe[0]); err_open = false; }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal gives 128 plus its number, so signal 9 reads as 137.
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
  return r;
}

std::string make_temp_dir() {
  char templ[] = "/tmp/pixtest.XXXXXX";
  char* d = mkdtemp(templ);
  if (!d) throw std::runtime_error("mkdtemp");
  return d;
}

// A file that can't be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace testing_support
