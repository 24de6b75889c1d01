// The C calls against the programs: the same bytes out, the same messages
// and status, for the same input and switches; the words that name files
// refused; the buffers; two renderings at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pix/pix.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;

// Copies exactly b.size bytes, so zero bytes inside a picture or a code stream are kept, and the
// copy stays valid after pix_free.
std::string text(const pix_buffer& b) { return std::string(reinterpret_cast<const char*>(b.data), b.size); }
// The pointer borrows from s, so the string must outlive the call it is passed to and stay
// unchanged meanwhile.
const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

struct CallResult {
  int status;
  std::string out;
  std::string err;
};

enum class Call { Assemble, List, Render };

// Makes one call with both buffers supplied, checks what holds for every such call whatever its
// status, and returns copies so that callers have nothing to free. A null switches pointer is
// passed on as it is.
CallResult call(Call c, const std::string& input, const char* switches) {
  pix_buffer out{};
  pix_buffer err{};
  int status = 0;
  switch (c) {
    case Call::Assemble: status = pix_assemble(input.data(), input.size(), switches, &out, &err); break;
    case Call::List: status = pix_list(bytes_of(input), input.size(), switches, &out, &err); break;
    case Call::Render: status = pix_render(bytes_of(input), input.size(), switches, &out, &err); break;
  }
  // Output that is empty must still come with a non-null pointer. These checks don't stop the
  // test, so the reads below are guarded and the buffers are still freed.
  EXPECT_NE(out.data, nullptr);
  EXPECT_NE(err.data, nullptr);
  if (out.data != nullptr) {
    // The NUL lies one past the counted bytes: for 5 bytes of output size is 5 and data[5] is 0.
    EXPECT_EQ(out.data[out.size], 0) << "the NUL after the bytes";
  }
  if (err.data != nullptr) {
    EXPECT_EQ(err.data[err.size], 0) << "the NUL after the bytes";
  }
  // The copies must be taken before pix_free empties the buffers.
  CallResult r{status, text(out), text(err)};
  pix_free(&out);
  pix_free(&err);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(out.size, 0u);
  return r;
}

// The program the call stands for, with the words the call adds around the
// switches.
testing_support::RunResult program(Call c, const std::string& input, const std::vector<std::string>& switches) {
  std::vector<std::string> args;
  // The picture goes to standard output, where run_program collects it to be compared with the
  // call's out buffer.
  if (c == Call::Render) args = {"-o", "-"};
  args.insert(args.end(), switches.begin(), switches.end());
  // The input word comes last, after the switches: {"-w", "64", "--"} for Render becomes -o - -w
  // 64 -- -, so the final word still names standard input after the "--". The assembler is run
  // without an input word.
  if (c != Call::Assemble) args.push_back("-");
  const char* path = c == Call::Assemble ? PIXASM_PATH : c == Call::List ? PIXDIS_PATH : PIXRENDER_PATH;
  return run_program(path, args, input);
}

std::string cottage_source() { return read_file(SOURCE_ROOT "/examples/cottage.pix"); }
// Assembled by the program and not by pix_assemble, so the List and Render cases don't depend on
// the call under test.
std::string cottage_code() { return run_program(PIXASM_PATH, {}, cottage_source()).out; }

TEST(Calls, WriteWhatTheProgramsWrite) {
  const std::string source = cottage_source();
  const std::string code = cottage_code();
  const std::string code8 = run_program(PIXASM_PATH, {"-Bit8"}, source).out;
  // Hostile code: a truncated picture, stray bytes and a lone escape.
  const std::string hostile = code.substr(0, code.size() / 3) + std::string("\x1b\x25\xff\x80\x00\x1a\x1b", 7);
  // Switches are kept as separate words because the program takes a list and the call takes one
  // string. A word here must hold no blank, or the call would split it.
  const struct {
    Call call;
    std::string input;
    std::vector<std::string> switches;
  } cases[] = {
      {Call::Assemble, source, {}},
      {Call::Assemble, source, {"-Bit8", "-Reset"}},
      {Call::Assemble, source, {"-Help"}},
      {Call::Assemble, "linea 0 0 300 0\nnosuch 1\n", {}},  // messages, status 2
      {Call::Assemble, source, {"-SX0"}},                   // a refused scale
      {Call::Assemble, "", {}},
      {Call::List, code, {}},
      {Call::List, code8, {"-r"}},
      {Call::List, code, {"-v", "-s512"}},
      {Call::List, code, {"-s3"}},  // a refused factor
      {Call::List, code, {"-?"}},
      {Call::List, hostile, {}},
      {Call::Render, code, {}},
      {Call::Render, code, {"-w", "640", "-f", "svg", "-t", "prodigy", "-a"}},
      {Call::Render, code, {"-t", "strict", "-v", "--smooth"}},
      {Call::Render, code8, {"-aw200"}},
      {Call::Render, code, {"-w", "15"}},  // a refused width
      {Call::Render, code, {"--version"}},
      {Call::Render, hostile, {"-w", "64"}},
      {Call::Render, "", {"-w", "64", "--"}},
  };
  for (const auto& c : cases) {
    std::string switches;
    // {"-w", "64"} becomes "-w 64", and an empty list becomes "", not a null pointer.
    for (const std::string& w : c.switches) switches += (switches.empty() ? "" : " ") + w;
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(c.call)) + " switches \"" + switches + "\"");
    const testing_support::RunResult expected = program(c.call, c.input, c.switches);
    const CallResult got = call(c.call, c.input, switches.c_str());
    EXPECT_EQ(got.status, expected.status);
    // Compared as a bool so that a mismatch reports the two sizes instead of printing a whole
    // picture.
    EXPECT_TRUE(got.out == expected.out) << got.out.size() << " bytes against " << expected.out.size();
    EXPECT_EQ(got.err, expected.err);
  }
}

TEST(Calls, SplitSwitchesAtBlanksOnly) {
  const std::string code = cottage_code();
  const CallResult spaced = call(Call::Render, code, "-w 64 -f svg");
  EXPECT_EQ(spaced.status, 0);
  // Leading, trailing and repeated blanks make no empty words: spaces, tabs, newlines and carriage
  // returns all separate, leaving the same four words as above.
  EXPECT_EQ(call(Call::Render, code, " \t-w\n64  \r\n-f\t svg  ").out, spaced.out);
  EXPECT_EQ(call(Call::Render, code, nullptr).out, call(Call::Render, code, "").out);
  // Quotes are characters of the word.
  const CallResult quoted = call(Call::Render, code, "-w 64 -f 'svg'");
  EXPECT_EQ(quoted.status, 1);
  // The message puts its own quotes around the word, which already has a pair, hence two on each
  // side.
  EXPECT_NE(quoted.err.find("unknown format ''svg''"), std::string::npos) << quoted.err;
}

TEST(Calls, RefuseWordsThatNameFiles) {
  const std::string source = cottage_source();
  const std::string code = cottage_code();
  // The word is the one the message must name, which isn't always the one typed: in "-ao-" the o
  // is found inside a group and reported as "-o", while "-Ox.lst" is reported whole. After "--"
  // even "-w" counts as a file name. A file switch with no value, as in "-w 64 -d", is refused in
  // the same way.
  const struct {
    Call call;
    const char* switches;
    const char* word;
  } cases[] = {
      {Call::Assemble, "-Outfile x.nap", "-Outfile"},
      {Call::Assemble, "-Bit8 -o", "-o"},
      {Call::Assemble, "-ouT x.nap", "-ouT"},
      {Call::Assemble, "picture.pix", "picture.pix"},
      {Call::Assemble, "-", "-"},
      {Call::List, "-o x.lst", "-o"},
      {Call::List, "-Ox.lst", "-Ox.lst"},
      {Call::List, "-r code.nap", "code.nap"},
      {Call::List, "-", "-"},
      {Call::Render, "-o x.png", "-o"},
      {Call::Render, "-ao-", "-o"},
      {Call::Render, "-d .", "-d"},
      {Call::Render, "-w 64 -d", "-d"},
      {Call::Render, "-ab -o", "-o"},
      {Call::Render, "-w 64 code.nap", "code.nap"},
      {Call::Render, "-- -w", "-w"},
      {Call::Render, "-", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    const CallResult r = call(c.call, c.call == Call::Assemble ? source : code, c.switches);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const char* name = c.call == Call::Assemble ? "pix_assemble" : c.call == Call::List ? "pix_list" : "pix_render";
    // The whole text is compared, so nothing else may be written, and the prefix is the name of
    // the call, not of the program.
    EXPECT_EQ(r.err, std::string(name) + ": '" + c.word +
                         "' refused: the call takes its input and gives its output in memory, not through files\n");
  }
}

TEST(Calls, TakeNullBuffersAndEmptyInputs) {
  const std::string code = cottage_code();
  pix_buffer picture{};
  // Either buffer may be null when its bytes aren't wanted; the status is returned all the same.
  EXPECT_EQ(pix_render(bytes_of(code), code.size(), "-w 32", &picture, nullptr), 0);
  EXPECT_EQ(text(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
  pix_free(&picture);
  pix_free(&picture);  // already empty
  pix_free(nullptr);
  pix_buffer messages{};
  EXPECT_EQ(pix_render(bytes_of(code), code.size(), "-x", nullptr, &messages), 1);
  // The expected text is 30 characters long; whatever follows it is left open. Messages about
  // ordinary switches carry the program's name, unlike the refusals above.
  EXPECT_EQ(text(messages).substr(0, 30), "pixrender: unknown option '-x'");
  pix_free(&messages);
  // A null input of size 0 is an empty source and succeeds, even with no switches and no buffers.
  EXPECT_EQ(pix_assemble(nullptr, 0, nullptr, nullptr, nullptr), 0);
  // A null input with a size of 5 is an error of its own, -1, apart from the 0, 1 and 2 that the
  // programs' statuses take in these tests. The messages buffer can be used again because pix_free
  // has emptied it.
  EXPECT_EQ(pix_list(nullptr, 5, "", nullptr, &messages), -1);
  EXPECT_EQ(text(messages), "pix_list: no code (a null pointer)\n");
  pix_free(&messages);
  EXPECT_STREQ(pix_version(), "1.0");
}

TEST(Calls, RenderInTwoThreadsAtOnce) {
  // Text: each rendering finds and opens its own fonts.
  const std::string code = run_program(PIXASM_PATH, {}, read_file(SOURCE_ROOT "/examples/japanese.pix")).out;
  const char* switches[2] = {"-w 320", "-w 320 -f svg"};
  std::string alone[2];
  // The reference pictures are made one after the other before any thread starts.
  for (int k = 0; k < 2; ++k) alone[k] = call(Call::Render, code, switches[k]).out;
  // Each thread writes only its own row, and the code and switches are only read, so no lock is
  // needed.
  std::string together[2][3];
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    // k is captured by value because the loop changes it while the thread runs; the rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, k] {
      // Three renderings in a row give the two threads more chance to overlap.
      for (std::string& out : together[k]) {
        pix_buffer picture{};
        pix_render(bytes_of(code), code.size(), switches[k], &picture, nullptr);
        out = text(picture);
        pix_free(&picture);
      }
    });
  }
  // Joining comes before the results are read, and a thread destroyed while still joinable would
  // end the process.
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 2; ++k) {
    for (const std::string& out : together[k]) EXPECT_TRUE(out == alone[k]) << switches[k];
  }
}

}  // namespace
