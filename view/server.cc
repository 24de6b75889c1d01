// The endpoints over the library calls, the page and its examples, the time
// limit of a request's work, and the command line.
#include "view/server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "asm/cli.h"
#include "pix/pix.h"
#include "terminal/profile.h"
#include "view/embedded.h"
#include "view/text.h"

namespace pixview {

// ---------------------------------------------------------------------------
// Calls with a time limit

CallRunner::~CallRunner() {
  // Waits with no limit of its own until the last call is over, including those whose request was
  // already answered with TimedOut. Work that does not return therefore holds up the end of the
  // server.
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return shared_->at_work == 0; });
}

// The work runs on a detached thread while the caller sleeps on the condition variable for at most
// limit_. *result is written only for Done; after Busy or TimedOut it keeps what it held. The
// place in at_work belongs to the thread, not to the caller, so a call that timed out still counts
// until its work ends.
CallRunner::Outcome CallRunner::run(std::function<CallResult()> work, CallResult* result) {
  struct Job {
    bool done = false;
    CallResult result;
  };
  // Held by the caller and the thread together: after a timeout the caller leaves, and the thread
  // still needs somewhere to put its result. Whoever lets go last frees it.
  auto job = std::make_shared<Job>();
  std::shared_ptr<Shared> shared = shared_;
  {
    std::lock_guard lock(shared->mutex);
    // Tested and raised under one lock, so two requests cannot both take the last place. With 7 at
    // work the next call becomes the eighth; one more gets Busy without a thread.
    if (shared->at_work >= kMaxCalls) return Outcome::Busy;
    ++shared->at_work;
  }
  try {
    std::thread([shared, job, work = std::move(work)] {
      CallResult r;
      try {
        // An exception that left a thread's function would end the whole process, so it is turned
        // into a result here.
        r = work();
      } catch (const std::exception& e) {
        r.status = -1;  // answered 500 with the reason
        r.messages = e.what();
      }
      // Result, done and count change under one lock, so a waiter that sees done also sees the
      // whole result. All waiters are woken, because several runs and the destructor wait on the
      // same variable, each for a condition of its own.
      std::lock_guard lock(shared->mutex);
      job->result = std::move(r);
      job->done = true;
      --shared->at_work;
      shared->changed.notify_all();
    }).detach();
  } catch (...) {
    // No thread could be started: the place is given back.
    std::lock_guard lock(shared->mutex);
    // The place was taken before the thread existed. If it were kept, one of the kMaxCalls would
    // be lost for good and the destructor would wait forever.
    --shared->at_work;
    shared->changed.notify_all();
    throw;
  }
  std::unique_lock lock(shared->mutex);
  // The condition is tested again at each wakeup, so the end of another call does not end this
  // wait. A call that finishes just at the limit still counts as Done if its flag is set when the
  // wait returns.
  if (!shared->changed.wait_for(lock, limit_, [&] { return job->done; })) return Outcome::TimedOut;
  *result = std::move(job->result);
  return Outcome::Done;
}

// ---------------------------------------------------------------------------
// The library calls

namespace {

std::string take(pix_buffer& b) {
  std::string s(reinterpret_cast<const char*>(b.data != nullptr ? b.data : reinterpret_cast<const unsigned char*>("")), b.size);
  pix_free(&b);
  return s;
}

// Both buffers are taken whatever the status is: a failed call hands on its messages and any code
// it wrote, and nothing stays allocated. The source goes with its length, but the switches end at
// their first zero byte.
CallResult assemble(const std::string& source, const std::string& switches) {
  pix_buffer code{}, messages{};
  CallResult r;
  r.status = pix_assemble(source.data(), source.size(), switches.c_str(), &code, &messages);
  r.output = take(code);
  r.messages = take(messages);
  return r;
}

CallResult list(const std::string& code, const std::string& switches) {
  pix_buffer listing{}, messages{};
  CallResult r;
  r.status = pix_list(reinterpret_cast<const unsigned char*>(code.data()), code.size(), switches.c_str(), &listing,
                      &messages);
  r.output = take(listing);
  r.messages = take(messages);
  return r;
}

CallResult render(const std::string& code, const std::string& switches) {
  pix_buffer picture{}, messages{};
  CallResult r;
  r.status = pix_render(reinterpret_cast<const unsigned char*>(code.data()), code.size(), switches.c_str(), &picture,
                        &messages);
  r.output = take(picture);
  r.messages = take(messages);
  return r;
}

// Splits at blanks, tabs and line ends; a run of them counts as one, so "-r  -b" gives "-r" and
// "-b". No word is ever empty, which lets the callers read w[0] without a test.
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    const size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// Whether pixasm takes these switches here; why not, in *why. Every word
// must be a switch that pixasm knows and that writes code (not -Help,
// -Right, -Outfile), with a number pixasm takes.
bool assembler_switches_taken(const std::string& switches, std::string* why) {
  for (const std::string& w : words_of(switches)) {
    if (w[0] != '-' || w.size() == 1) {
      *why = "'" + w + "' is no switch: the source is the request's body";
      return false;
    }
    const std::string word = pixasm::convert_word(w);
    const char* row = pixasm::match_option(word);
    if (row == nullptr) {
      *why = "Bad Option [" + word + "]";
      return false;
    }
    // Compared by the row that match_option found, not by the word as typed, so each spelling that
    // leads to one of these rows is refused.
    if (std::strcmp(row, "-HELP") == 0 || std::strcmp(row, "-RIGHT") == 0 || std::strcmp(row, "-OUTFILE") == 0) {
      *why = w + " writes no code: not taken here";
      return false;
    }
  }
  // The numbers of -SX, -Bit, -Utf...: pixasm's own judgement on no source.
  const CallResult empty = assemble(std::string(), switches);
  // The trial ran directly on the request's thread, so it takes none of the places of the
  // CallRunner. Line ends at the back of its messages are cut because plain() adds one again.
  if (empty.status != 0) {
    *why = utf8_from_shift_jis(empty.messages);
    while (!why->empty() && why->back() == '\n') why->pop_back();
    return false;
  }
  return true;
}

// The bound on the length lets callers use std::stoi without overflow: five digits reach 99999 at
// most. Signs, blanks and an empty text are refused. The range is still the caller's to check;
// "99999" passes here and is refused as a port afterwards.
bool is_digits(std::string_view s, size_t most) {
  if (s.empty() || s.size() > most) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The fallback stands in only for a key that is absent. A key given with an empty value yields the
// empty text, which the checks of width, format and the like then refuse.
std::string param(const httplib::Request& req, const char* key, const char* fallback) {
  return req.has_param(key) ? req.get_param_value(key) : std::string(fallback);
}

void plain(httplib::Response& res, int status, std::string text) {
  if (text.empty() || text.back() != '\n') text += '\n';
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

// The initial contents of the page: {"name": ..., "source": ..., "listing": bool} or {"error": ...}.
std::string initial_json(std::string_view name, const std::string& utf8, bool listing) {
  return "{\"name\": " + json_string(name) + ", \"source\": " + json_string(utf8) +
         ", \"listing\": " + (listing ? "true" : "false") + "}";
}

// Whether the bytes are NAPLPS code rather than a source: by the name's
// ending, else by the controls in them (code has shifts and escapes, a
// source only blanks and line ends).
bool looks_like_code(std::string_view name, std::string_view bytes) {
  // Compares without regard to the case of ASCII letters in the name, so "A.NAP" ends in ".nap".
  // The ending passed in must be lower case itself.
  auto ends = [&](std::string_view e) {
    if (name.size() < e.size()) return false;
    for (size_t i = 0; i < e.size(); ++i) {
      char c = name[name.size() - e.size() + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != e[i]) return false;
    }
    return true;
  };
  if (ends(".nap")) return true;
  if (ends(".pix")) return false;
  for (char ch : bytes) {
    // Unsigned, since a plain char may be negative from 0x80 on and would then pass for a control:
    // any source with Shift-JIS characters would be taken for code. An empty file has no controls
    // and counts as a source.
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x1A) return true;
  }
  return false;
}

// *bytes is set only when the whole file was read. An empty file succeeds with no bytes, because
// the test is on the input stream and not on s. Callers build their message from errno right after
// a false, so no other call should come between.
bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  *bytes = s.str();
  return true;
}

// The result points into the argument, which must outlive it. "art/cottage.pix" gives
// "cottage.pix"; a path without a slash comes back whole.
std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::span<const Example> examples() { return embedded::examples(); }

// ---------------------------------------------------------------------------
// The server

Server::Server(Options options)
    : options_(std::move(options)), runner_(options_.time_limit), http_(std::make_unique<httplib::Server>()) {
  http_->set_payload_max_length(kMaxBody);
  http_->set_read_timeout(10, 0);
  http_->set_write_timeout(10, 0);
  // Catches what a handler throws, for instance when CallRunner::run finds no thread to start, and
  // answers 500 with the reason.
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "internal error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    plain(res, 500, what);
  });
  // The requests the server itself refuses get a word of why.
  http_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // Called for every answer with an error status, also those the routes wrote themselves. A body
    // that is already there holds the better explanation and is kept.
    if (!res.body.empty()) return;
    switch (res.status) {
      case 400: return plain(res, 400, "bad request");
      case 404: return plain(res, 404, "no such page: " + req.path);
      case 413: return plain(res, 413, "the body is larger than 4 MB");
      case 414: return plain(res, 414, "the address is too long");
      default: return plain(res, res.status, "refused");
    }
  });
  routes();
}

// Defined here because the header only declares httplib::Server, and the unique_ptr needs the full
// type to delete it. Members go in reverse order: first http_, then runner_, which waits for the
// calls still at work.
Server::~Server() = default;

// Must come before serve(), which listens on the socket bound here. With port 0 the system picks
// the port, and the return value is the only place the caller learns it.
int Server::bind() {
  if (options_.port == 0) return http_->bind_to_any_port(options_.listen);
  return http_->bind_to_port(options_.listen, options_.port) ? options_.port : -1;
}

bool Server::serve() { return http_->listen_after_bind(); }
void Server::stop() { http_->stop(); }
bool Server::running() const { return http_->is_running(); }

namespace {

// The answer when the call did not end in time or could not start; false then.
bool call_ended(CallRunner::Outcome outcome, const CallRunner& runner, httplib::Response& res) {
  // After false the answer is already written and the CallResult was not filled, so a handler must
  // return at once.
  switch (outcome) {
    case CallRunner::Outcome::Done:
      return true;
    case CallRunner::Outcome::TimedOut:
      plain(res, 503, "cut off: the work ran past the time limit of " + std::to_string(runner.limit().count()) + " ms");
      return false;
    case CallRunner::Outcome::Busy:
      plain(res, 503, "busy: " + std::to_string(kMaxCalls) + " requests at work, try again");
      return false;
  }
  return false;
}

}  // namespace

// The handlers run on the threads of httplib, several at a time. They share options_, which they
// only read, and runner_, which does its own locking. Those that capture this rely on the Server
// staying where it is.
void Server::routes() {
  httplib::Server& http = *http_;

  http.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
    // Stays null when there is neither an example nor a FILE. An example in the address goes
    // before the FILE of the command line.
    std::string initial = "null";
    if (req.has_param("example")) {
      const std::string name = req.get_param_value("example");
      const Example* found = nullptr;
      std::string names;
      for (const Example& e : examples()) {
        if (e.name == name) found = &e;
        names += (names.empty() ? "" : ", ") + std::string(e.name);
      }
      // The loop above runs to its end even after a match, so this list names all the examples.
      if (found == nullptr) return plain(res, 400, "no example '" + name + "'; the examples are " + names);
      initial = initial_json(name + ".pix", utf8_from_shift_jis(found->source), false);
    } else if (!options_.file.empty()) {
      std::string bytes;
      const std::string name(base_name(options_.file));
      // Read anew for each request, so loading the page again shows the file as it is now. A
      // failure does not refuse the page: it travels inside it as the "error" of the initial
      // contents.
      if (!read_file(options_.file, &bytes)) {
        initial = "{\"error\": " + json_string("cannot read " + options_.file + ": " + std::strerror(errno)) + "}";
      } else if (looks_like_code(name, bytes)) {
        CallResult r;
        // The bytes are copied into the work, because after a timeout it runs on when this handler
        // and its variables are gone.
        if (!call_ended(runner_.run([bytes] { return list(bytes, "-r -b"); }, &r), runner_, res)) return;
        initial = initial_json(name, utf8_from_shift_jis(r.output), true);
      } else {
        initial = initial_json(name, utf8_from_shift_jis(bytes), false);
      }
    }
    std::string page(embedded::file("index.html"));
    const std::string_view mark = "<!--initial-->";
    const size_t at = page.find(mark);
    if (at != std::string::npos) {
      // The text can stand in a script element because json_string writes "<" as an escape: a
      // "</script>" inside a source does not end the element early.
      page.replace(at, mark.size(), "<script id=\"initial\" type=\"application/json\">" + initial + "</script>");
    }
    res.set_content(page, "text/html; charset=utf-8");
  });
  http.Get("/page.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(embedded::file("page.js")), "text/javascript; charset=utf-8");
  });
  http.Get("/page.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(embedded::file("page.css")), "text/css; charset=utf-8");
  });

  http.Post("/assemble", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string switches = param(req, "switches", "");
    std::string why;
    // Checked ahead of the real run, so that a wrong switch gets 400 and a fault in the source
    // gets 422.
    if (!assembler_switches_taken(switches, &why)) return plain(res, 400, "switches: " + why);
    CallResult r;
    // The body is copied for the same reason as in "/": the request may be gone before the work
    // ends.
    if (!call_ended(runner_.run([source = req.body, switches] { return assemble(source, switches); }, &r), runner_,
                    res)) {
      return;
    }
    // -1: the library could not run the call (out of memory).
    if (r.status < 0) return plain(res, 500, utf8_from_shift_jis(r.messages));
    const std::vector<Message> messages = parse_messages(utf8_from_shift_jis(r.messages));
    if (r.status == 0) {
      // Warnings leave the status 0: they come in a header beside the code.
      if (!messages.empty()) res.set_header("X-Pix-Messages", messages_json(messages, true));
      res.set_content(r.output, "application/octet-stream");
      return;
    }
    // The code written in spite of the errors goes along, in base64, since its bytes could not
    // stand in a JSON string as they are.
    res.status = 422;
    res.set_content("{\"status\": " + std::to_string(r.status) + ", \"messages\": " + messages_json(messages) +
                        ", \"code\": \"" + base64(r.output) + "\"}",
                    "application/json; charset=utf-8");
  });

  http.Post("/list", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string switches = param(req, "switches", "");
    const std::string charset = param(req, "charset", "shift_jis");
    if (charset != "shift_jis" && charset != "utf-8") {
      return plain(res, 400, "charset '" + charset + "': shift_jis (as pixdis writes) or utf-8 expected");
    }
    for (const std::string& w : words_of(switches)) {
      // Only the form of the words is checked here. Whether a switch exists is left to pix_list,
      // whose positive status becomes 400 below; a negative one becomes 500.
      if (w[0] != '-' || w.size() == 1) return plain(res, 400, "switches: '" + w + "' is no switch: the code is the request's body");
    }
    CallResult r;
    if (!call_ended(runner_.run([code = req.body, switches] { return list(code, switches); }, &r), runner_, res)) {
      return;
    }
    if (r.status != 0) return plain(res, r.status > 0 ? 400 : 500, "switches: " + utf8_from_shift_jis(r.messages));
    if (charset == "utf-8") {
      res.set_content(utf8_from_shift_jis(r.output), "text/plain; charset=utf-8");
    } else {
      res.set_content(r.output, "text/plain; charset=Shift_JIS");
    }
  });

  http.Post("/render", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string width = param(req, "width", "1024");
    const std::string format = param(req, "format", "png");
    const std::string terminal = param(req, "terminal", "auto");
    const std::string animate = param(req, "animate", "0");
    // These four values are joined into one line of switches, so each is held to a fixed form
    // first: a format of "png -a" would otherwise bring in a switch of its own. For the width only
    // the digits are checked, and its range is left to the renderer.
    if (!is_digits(width, 5)) return plain(res, 400, "width '" + width + "': a number of pixels expected");
    if (format != "png" && format != "svg") return plain(res, 400, "format '" + format + "': png or svg expected");
    if (terminal != "auto" && !pixterm::find_profile(terminal)) return plain(res, 400, "terminal '" + terminal + "': auto, standard, strict or prodigy expected");
    if (animate != "0" && animate != "1") return plain(res, 400, "animate '" + animate + "': 0 or 1 expected");
    // -v: the renderer says which terminal it drew as (auto picks one).
    std::string switches = "-w " + width + " -f " + format + " -t " + terminal + " -v";
    if (animate == "1") switches += " -a";
    CallResult r;
    if (!call_ended(runner_.run([code = req.body, switches] { return render(code, switches); }, &r), runner_, res)) {
      return;
    }
    if (r.status != 0) {
      // 1: the renderer refused the values (a width out of its range).
      return plain(res, r.status == 1 ? 400 : 500, utf8_from_shift_jis(r.messages));
    }
    // First "pixrender: the standard input: standard (no mark of a Prodigy
    // file)", then any notice, such as a bound the picture reached.
    constexpr std::string_view kPrefix = "pixrender: the standard input: ";
    std::istringstream said(utf8_from_shift_jis(r.messages));
    std::string line, notices;
    // Only the very first line can name the terminal. first also turns false after an empty line,
    // so if the messages began with one, the header would be left out and the later lines would
    // all count as notices.
    for (bool first = true; std::getline(said, line); first = false) {
      if (line.rfind(kPrefix, 0) == 0) line.erase(0, kPrefix.size());
      if (line.empty()) continue;
      if (first) {
        res.set_header("X-Pix-Terminal", line);
      } else {
        // Joined with "; " because a header value cannot hold line ends.
        notices += (notices.empty() ? "" : "; ") + line;
      }
    }
    if (!notices.empty()) res.set_header("X-Pix-Notice", notices);
    res.set_content(r.output, format == "png" ? "image/png" : "image/svg+xml");
  });
}

// ---------------------------------------------------------------------------
// The command line

namespace {

constexpr const char* kUsage =
    "usage: pixview [--port N] [--listen ADDR] [--time-limit SECONDS] [FILE]\n"
    "  --port N            the port (default 8080; 0: any free port)\n"
    "  --listen ADDR       the address to bind (default 127.0.0.1)\n"
    "  --time-limit S      the longest a request may work, in seconds (default 10)\n"
    "  FILE                a .pix source or NAPLPS code, opened in the page\n";

// Status 1 stands for a wrong command line; a file that cannot be read or an address that cannot
// be served gives 2.
int refuse(const std::string& why) {
  std::fprintf(stderr, "pixview: %s\n%s", why.c_str(), kUsage);
  return 1;
}

}  // namespace

// Reads the options, tries the FILE, blocks the stop signals, then binds and serves until one of
// them arrives. The signals must be blocked before the server starts any thread, since threads
// inherit the mask.
int run_pixview(int argc, const char* const* argv) {
  Options options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i onto the value, so the loop does not read it again as an option. When the option
    // stands last, it returns false and leaves i alone.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("pixview %s\n", pix_version());
      return 0;
    } else if (a == "--port") {
      // The order of the tests matters: std::stoi throws on text that is no number, so it runs
      // only after is_digits has agreed.
      if (!value(&v) || !is_digits(v, 5) || std::stoi(v) > 65535) return refuse("--port: a port number from 0 to 65535 expected");
      options.port = std::stoi(v);
    } else if (a == "--listen") {
      if (!value(&v) || v.empty()) return refuse("--listen: an address expected");
      options.listen = v;
    } else if (a == "--time-limit") {
      char* end = nullptr;
      const double s = value(&v) ? std::strtod(v.c_str(), &end) : -1;
      // end stays null when the value is missing. An empty value reads as 0 and fails the range,
      // and the negated form of the range also refuses a NaN, which compares false with
      // everything.
      if (end == nullptr || *end != '\0' || !(s > 0 && s <= 3600)) return refuse("--time-limit: seconds from 0.001 to 3600 expected");
      // Rounded to whole milliseconds, with 1 as the least: 1.5 gives 1500, while 0.0001 would
      // round to 0 and is raised to 1.
      options.time_limit = std::chrono::milliseconds(static_cast<long>(s * 1000 + 0.5) > 0 ? static_cast<long>(s * 1000 + 0.5) : 1);
    } else if (a.size() > 1 && a[0] == '-') {
      return refuse("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() > 1) return refuse("one FILE at most");
  if (!files.empty()) {
    std::string bytes;
    // Read only to report a bad path before serving starts. The bytes are dropped, and the page
    // reads the file again.
    if (!read_file(files[0], &bytes)) {
      std::fprintf(stderr, "pixview: cannot read %s: %s\n", files[0].c_str(), std::strerror(errno));
      return 2;
    }
    options.file = files[0];
  }

  // SIGINT and SIGTERM end the serving; every thread started from here on
  // has them blocked, and one thread waits for them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  // A thread that had these signals unblocked could receive one, and its default action would end
  // the process without server.stop().
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  // Writing to a connection the browser has closed raises SIGPIPE, which ends the process by
  // default. Ignored, it leaves just a failed write.
  signal(SIGPIPE, SIG_IGN);

  // Copied because options is moved into the server on the next line, while the address is still
  // needed for the messages.
  const std::string listen = options.listen;
  Server server(std::move(options));
  const int port = server.bind();
  if (port < 0) {
    std::fprintf(stderr, "pixview: cannot listen on %s\n", listen.c_str());
    return 2;
  }
  const bool v6 = listen.find(':') != std::string::npos;
  std::printf("pixview: serving http://%s%s%s:%d/\n", v6 ? "[" : "", listen.c_str(), v6 ? "]" : "", port);
  // Into a pipe the line would otherwise stay in the buffer while the server runs, and with --port
  // 0 it is what tells the port.
  std::fflush(stdout);
  // Stopping from an ordinary thread avoids a signal handler, where few calls are allowed. A
  // signal that came since the blocking is still pending, and sigwait takes it at once.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stops, &sig);
    server.stop();
  });
  const bool served = server.serve();
  // Served to its end by a signal, or failed: the waiter ends either way.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // Needed before the function returns: the waiter uses stops and server by reference, and
  // destroying a thread not yet joined ends the process.
  waiter.join();
  return served ? 0 : 2;
}

}  // namespace pixview
