// pixview: a local web server with one page, the source beside its picture.
// Every endpoint runs the project's library calls (pix_assemble, pix_list,
// pix_render), so the page sees exactly what the programs write.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "view/embedded.h"

namespace httplib {
class Server;
}

namespace pixview {

struct Options {
  std::string listen = "127.0.0.1";  // the address the server binds
  int port = 8080;                   // 0: any free port
  std::string file;                  // a .pix source or NAPLPS code opened in the page
  std::chrono::milliseconds time_limit{10000};  // the work of one request
};

// Bodies larger than this get 413.
inline constexpr size_t kMaxBody = 4 * 1024 * 1024;
// Calls at work at once, those past their time limit included; one more
// request is refused with 503 until one ends.
inline constexpr int kMaxCalls = 8;

// What one library call gave back.
struct CallResult {
  int status = -1;
  std::string output;
  std::string messages;
};

// Runs calls on threads of their own with a time limit. A call past the
// limit is left to end on its own (the programs bound their work); its
// result is dropped. The destructor waits for every call still at work.
class CallRunner {
 public:
  enum class Outcome { Done, TimedOut, Busy };
  explicit CallRunner(std::chrono::milliseconds limit) : limit_(limit) {}
  ~CallRunner();
  CallRunner(const CallRunner&) = delete;
  CallRunner& operator=(const CallRunner&) = delete;

  Outcome run(std::function<CallResult()> work, CallResult* result);
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int at_work = 0;
  };
  std::chrono::milliseconds limit_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The bundled examples, by name ("cottage" is examples/cottage.pix).
std::span<const Example> examples();

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the address and port; the port bound, or -1 when it cannot be.
  int bind();
  // Serves until stop(); false when it could not.
  bool serve();
  void stop();
  // Whether serve() has started answering.
  bool running() const;

 private:
  void routes();

  Options options_;
  CallRunner runner_;
  std::unique_ptr<httplib::Server> http_;
};

// The command line: pixview [--port N] [--listen ADDR] [--time-limit S] [FILE].
// Returns the exit status (0 after a stop by SIGINT or SIGTERM).
int run_pixview(int argc, const char* const* argv);

}  // namespace pixview
