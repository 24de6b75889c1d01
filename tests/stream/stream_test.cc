// The shared byte streams: the reader gives every byte once, in order,
// whatever the chunks its input delivers, by next() and in place alike; the
// writer hands on every byte once and stops at the first failed write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stream/stream.h"
#include "tests/support/test_support.h"

namespace {

using pixstream::BufferedReader;
using pixstream::BufferedWriter;
using pixstream::MemoryInput;
using pixstream::StringOutput;

// Bytes 0-255 over and over, `size` of them.
std::string pattern(size_t size) {
  std::string s(size, '\0');
  // Multiplying by 7, which is odd, goes through all 256 values in each run of 256 bytes, and i /
  // 256 shifts the next run by one: byte 0 is 0, byte 1 is 7 and byte 256 is 1. Neighbouring runs
  // therefore differ, and a lost or repeated one shows.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

std::string read_by_next(BufferedReader& r) {
  std::string got;
  for (int b = r.next(); b >= 0; b = r.next()) got.push_back(static_cast<char>(b));
  return got;
}

TEST(BufferedReader, NextGivesEveryByteOnceForAnyChunk) {
  const std::string data = pattern(3 * BufferedReader::kBufferSize + 17);
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{4096}, BufferedReader::kBufferSize - 1, SIZE_MAX}) {
    MemoryInput in(chunk == 1 ? std::string_view(data).substr(0, 5000) : std::string_view(data), chunk);
    BufferedReader r;
    r.attach(&in);
    EXPECT_EQ(read_by_next(r), chunk == 1 ? data.substr(0, 5000) : data) << "chunk " << chunk;
    EXPECT_EQ(r.next(), -1);  // and again once ended
  }
}

TEST(BufferedReader, InPlaceScanMixesWithNext) {
  const std::string data = pattern(2 * BufferedReader::kBufferSize + 100);
  MemoryInput in(data, 1000);
  BufferedReader r;
  r.attach(&in);
  std::string got;
  uint64_t fills_before = r.fills();
  for (;;) {
    std::span<const uint8_t> b = r.buffered();
    if (b.empty()) break;
    EXPECT_LE(b.size(), 1000u);
    EXPECT_EQ(r.ahead(), b.data());
    EXPECT_EQ(r.ahead_size(), b.size());
    // half is less than the size, so next() takes a byte that is already buffered and needs no
    // refill; each round uses up just one delivery.
    size_t half = b.size() / 2;
    got.append(reinterpret_cast<const char*>(b.data()), half);
    r.skip(half);
    int c = r.next();  // one by next, the rest in place
    if (c >= 0) got.push_back(static_cast<char>(c));
    got.append(reinterpret_cast<const char*>(r.ahead()), r.ahead_size());
    r.skip(r.ahead_size());
  }
  EXPECT_EQ(got, data);
  // One fill for each delivery of 1000 bytes, rounded up for the short last one; the read that
  // finds the end isn't counted.
  EXPECT_EQ(r.fills() - fills_before, (data.size() + 999) / 1000);
}

TEST(BufferedReader, TextIsTheBufferItself) {
  const std::string text = pattern(BufferedReader::kBufferSize * 2 + 5);
  BufferedReader r;
  r.attach_text(text);
  std::span<const uint8_t> b = r.buffered();
  EXPECT_EQ(static_cast<const void*>(b.data()), static_cast<const void*>(text.data()));  // no copy
  EXPECT_EQ(b.size(), text.size());
  EXPECT_EQ(read_by_next(r), text);
  // The text is longer than two buffers and still counts as a single fill.
  EXPECT_EQ(r.fills(), 1u);

  r.attach_text("");
  EXPECT_EQ(r.next(), -1);
  EXPECT_TRUE(r.buffered().empty());
}

TEST(BufferedReader, EndHereDropsTheRest) {
  // The literal is split because \x1a would otherwise take d, e and f as further hex digits. In
  // chunks of 2 the 0x1A is the last byte of its chunk and "def" comes in later ones, so
  // end_here() must hold those off too.
  MemoryInput in("abc\x1a" "def", 2);
  BufferedReader r;
  r.attach(&in);
  std::string got;
  for (int b = r.next(); b >= 0; b = r.next()) {
    if (b == 0x1A) {
      r.end_here();
      continue;
    }
    got.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(got, "abc");
  EXPECT_TRUE(r.buffered().empty());

  // A second attach starts afresh: a reader ends nothing for the next input.
  MemoryInput again("xy");
  r.attach(&again);
  EXPECT_EQ(read_by_next(r), "xy");
  // No input at all reads as an ended one.
  r.attach(nullptr);
  EXPECT_EQ(r.next(), -1);
}

TEST(BufferedReader, FdInputReadsAFileAndEndsOnADirectory) {
  std::string dir = testing_support::make_temp_dir();
  const std::string data = pattern(BufferedReader::kBufferSize + 3);
  {
    std::ofstream f(dir + "/f", std::ios::binary);
    f << data;
  }
  int fd = ::open((dir + "/f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  pixstream::FdInput in(fd);
  BufferedReader r;
  r.attach(&in);
  EXPECT_EQ(read_by_next(r), data);
  ::close(fd);

  int dfd = ::open(dir.c_str(), O_RDONLY);
  ASSERT_GE(dfd, 0);
  pixstream::FdInput din(dfd);  // read fails with EISDIR: the input ends
  // The same reader takes a new input after the first has ended.
  r.attach(&din);
  EXPECT_EQ(r.next(), -1);
  ::close(dfd);
  std::filesystem::remove_all(dir);
}

TEST(BufferedWriter, EveryByteGoesOutOnceInBlocks) {
  struct Counting : pixstream::ByteOutput {
    bool write_all(const char* data, size_t size) override {
      ++writes;
      text.append(data, size);
      return true;
    }
    int writes = 0;
    std::string text;
  } sink;
  std::string want;
  {
    // The inner scope ends the writer before sink, which it still writes to when destroyed.
    BufferedWriter w(sink);
    const std::string big = pattern(BufferedWriter::kBufferSize + 10);
    for (int i = 0; i < 3; ++i) {
      w.put(0x41);
      w.write(big);
      w.print("%d:%s|", i, std::string(2000, 'z').c_str());  // past the formatting scratch
      want += 'A' + big + std::to_string(i) + ":" + std::string(2000, 'z') + "|";
    }
    EXPECT_TRUE(w.flush());
    EXPECT_EQ(sink.text, want);
    // Nine calls pass three buffers and 6042 bytes; five writes at the most means that small
    // pieces are gathered instead of each going out by itself.
    EXPECT_LE(sink.writes, 5);
    w.write("tail");
  }  // the destructor writes out the rest
  EXPECT_EQ(sink.text, want + "tail");
}

TEST(BufferedWriter, DirectAccessCommitsInPlace) {
  StringOutput sink;
  BufferedWriter w(sink);
  // end() is the next free byte and room() the space from there to limit(). The caller writes
  // there and then passes commit() the new end, so only the 3 bytes before it count.
  char* to = w.end();
  EXPECT_EQ(w.room(), BufferedWriter::kBufferSize);
  std::memcpy(to, "abcdefgh", 8);  // written beyond what is kept
  w.commit(to + 3);
  EXPECT_EQ(w.room(), BufferedWriter::kBufferSize - 3);
  EXPECT_EQ(w.limit() - w.end(), static_cast<std::ptrdiff_t>(w.room()));
  ASSERT_TRUE(w.flush());
  EXPECT_EQ(sink.text, "abc");
}

TEST(BufferedWriter, AFailedWriteIsRememberedAndNothingMoreIsTried) {
  struct Full : pixstream::ByteOutput {
    bool write_all(const char*, size_t) override {
      ++writes;
      return false;
    }
    int writes = 0;
  } full;
  BufferedWriter w(full);
  // The byte is only buffered here, so the failure comes out at flush().
  w.write("x");
  EXPECT_FALSE(w.flush());
  EXPECT_TRUE(w.failed());
  // Three buffers' worth would have to go out, yet writes stays at 1: once failed, the writer
  // doesn't call its output again.
  w.write(pattern(3 * BufferedWriter::kBufferSize));
  EXPECT_FALSE(w.flush());
  EXPECT_EQ(full.writes, 1);

  int fd = ::open("/dev/full", O_WRONLY);
  // /dev/full refuses every write with ENOSPC; on a system without it this part is left out.
  if (fd >= 0) {
    pixstream::FdOutput dev_full(fd);
    EXPECT_FALSE(dev_full.write_all("x", 1));
    ::close(fd);
  }
}

TEST(BufferedWriter, ReopenWritesOutTheOldSinkFirst) {
  std::string dir = testing_support::make_temp_dir();
  std::string a = dir + "/a", b = dir + "/b";
  auto contents = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  StringOutput sink;
  {
    BufferedWriter w(sink);
    w.write("before");
    ASSERT_TRUE(w.reopen(a.c_str()));
    EXPECT_EQ(sink.text, "before");
    w.write("one");
    // The same file again: what is buffered for it is out before it is emptied.
    ASSERT_TRUE(w.reopen(a.c_str()));
    w.write("two");
    EXPECT_FALSE(w.reopen((dir + "/no/such/dir").c_str()));
    w.write("three");
    ASSERT_TRUE(w.reopen(b.c_str()));
    w.write("four");
    EXPECT_TRUE(w.flush());
  }
  // "one" reached the file, but the second reopen emptied it. The failed reopen left this file as
  // the target and didn't mark the writer as failed, so "three" follows "two".
  EXPECT_EQ(contents(a), "twothree");
  EXPECT_EQ(contents(b), "four");
  EXPECT_EQ(sink.text, "before");
  std::filesystem::remove_all(dir);
}

}  // namespace
