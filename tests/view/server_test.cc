// pixview's endpoints over HTTP: a server on a free port of 127.0.0.1,
// started and stopped by the tests, asked as a browser asks it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "pix/pix.h"
#include "view/server.h"
#include "view/text.h"

namespace pixview {
namespace {

// A server running on its own thread for the life of the object.
class Running {
 public:
  explicit Running(Options options) {
    options.port = 0;
    server_ = std::make_unique<Server>(std::move(options));
    port_ = server_->bind();
    if (port_ < 0) return;
    thread_ = std::thread([this] { server_->serve(); });
    for (int i = 0; i < 500 && !server_->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~Running() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60, 0);
    return c;
  }

 private:
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = -1;
};

class Endpoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new Running(Options{}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  httplib::Client client() { return server_->client(); }
  static Running* server_;
};
Running* Endpoints::server_ = nullptr;

// The example of a run worked by hand: SO, LINEA with (0,0) and (255/256, 0), CS.
constexpr char kLineSource[] = "linea 0 0 255 0\ncs\n";
const std::string kLineCode = "\x0E\x28\x40\x40\x40\x58\x78\x78\x0C";

httplib::Result post(httplib::Client& c, const std::string& path, const std::string& body) {
  return c.Post(path.c_str(), body, "application/octet-stream");
}

TEST_F(Endpoints, AssembleGivesTheCode) {
  auto c = client();
  auto r = post(c, "/assemble", kLineSource);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, kLineCode);
  EXPECT_FALSE(r->has_header("X-Pix-Messages"));
}

TEST_F(Endpoints, AssembleErrorsAre422WithLineAndColumn) {
  auto c = client();
  auto r = post(c, "/assemble?switches=-Places", "linea 0 0 255 0\n  setcolor 9 0 0\n\tfoo\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
  // The code written before the end stays, as the program leaves it: the
  // line, then the SETCOLOR opcode 0x3C, whose colour is left out. "<" and
  // ">" are escaped, so the JSON can stand in a script element.
  EXPECT_EQ(r->body,
            "{\"status\": 2, \"messages\": [{\"line\": 2, \"column\": 16, \"text\": \"error: Out of Color Value, ignore\"}, "
            "{\"line\": 3, \"column\": 2, \"text\": \"error: 'foo' in procedure \\u003cROOT\\u003e\"}], "
            "\"code\": \"DihAQEBYeHg8\"}");
  // Without -Places the messages have no place.
  r = post(c, "/assemble", "foo\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_NE(r->body.find("{\"line\": null, \"column\": null, \"text\": \"error: 'foo' in procedure \\u003cROOT\\u003e\"}"),
            std::string::npos)
      << r->body;
}

TEST_F(Endpoints, AssembleUtf8SourceAndKanjiInMessages) {
  auto c = client();
  auto utf8 = post(c, "/assemble?switches=-Utf8", "type \"漢字\n");
  auto sjis = post(c, "/assemble", "type \"\x8a\xbf\x8e\x9a\n");
  ASSERT_TRUE(utf8 && sjis);
  EXPECT_EQ(utf8->status, 200);
  EXPECT_EQ(utf8->body, sjis->body);
  // The word in the message is Shift-JIS in pixasm's messages, UTF-8 in the JSON.
  auto r = post(c, "/assemble?switches=-Utf8%20-Places", "linea 0 0 1 1 漢字\n");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("{\"line\": 1, \"column\": 15, \"text\": \"error: '漢字' in procedure \\u003cROOT\\u003e\"}"),
            std::string::npos)
      << r->body;
}

TEST_F(Endpoints, WarningsComeBesideTheCode) {
  auto c = client();
  auto r = post(c, "/assemble?switches=-P", "srectfa (1,1)\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("X-Pix-Messages"),
            "[{\"line\": 1, \"column\": 12, \"text\": \"warning: There is no 2nd operand\"}]");
}

TEST_F(Endpoints, BadQueryValuesAre400WithAMessage) {
  auto c = client();
  const struct {
    const char* path;
    const char* says;
  } cases[] = {
      {"/assemble?switches=-x", "Bad Option [-X]"},
      {"/assemble?switches=-Help", "writes no code"},
      {"/assemble?switches=-o%20out.nap", "writes no code"},
      {"/assemble?switches=picture.pix", "is no switch"},
      {"/assemble?switches=-SX0", "Illegal Scale Facter 0 [-SX0]"},
      {"/assemble?switches=-Utf16", "Illegal Character Encoding [-UTF16]"},
      {"/list?switches=-z", "Usage"},
      {"/list?switches=-r%20other.nap", "is no switch"},
      {"/list?charset=latin1", "charset 'latin1'"},
      {"/render?width=wide", "width 'wide'"},
      {"/render?width=8", "8"},  // out of the renderer's range: its own message
      {"/render?format=gif", "format 'gif'"},
      {"/render?terminal=vt100", "terminal 'vt100'"},
      {"/render?animate=yes", "animate 'yes'"},
  };
  for (const auto& k : cases) {
    auto r = post(c, k.path, kLineCode);
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, 400) << k.path;
    EXPECT_NE(r->body.find(k.says), std::string::npos) << k.path << ": " << r->body;
  }
  auto r = c.Get("/?example=nothing");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(r->body.find("cottage"), std::string::npos);
}

TEST_F(Endpoints, ListGivesTheListing) {
  auto c = client();
  auto r = post(c, "/list?switches=-r", kLineCode);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("LINEA,(0,0),(255,0)\r\nCS\r\n"), std::string::npos) << r->body;
  // Text in Shift-JIS as pixdis writes it, or in UTF-8 for the page.
  auto code = post(c, "/assemble", "type \"\x8a\xbf\x8e\x9a\n");
  ASSERT_TRUE(code);
  auto sjis = post(c, "/list", code->body);
  auto utf8 = post(c, "/list?charset=utf-8", code->body);
  ASSERT_TRUE(sjis && utf8);
  EXPECT_NE(sjis->body.find("TYPE \"\x8a\xbf\x8e\x9a\r\n"), std::string::npos) << sjis->body;
  EXPECT_NE(utf8->body.find("TYPE \"漢字\r\n"), std::string::npos) << utf8->body;
  EXPECT_EQ(utf8->get_header_value("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(Endpoints, RenderGivesPngOrSvg) {
  auto c = client();
  auto png = post(c, "/render?width=64", kLineCode);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->status, 200);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(png->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  auto svg = post(c, "/render?width=64&format=svg&animate=1", kLineCode);
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->status, 200);
  EXPECT_EQ(svg->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_NE(svg->body.find("<svg"), std::string::npos);
  // Each profile comes to the renderer as -t NAME; auto picks standard for
  // code without a Prodigy mark, strict shows less of the screen, prodigy
  // has a palette of its own. The cottage shows it.
  std::string cottage_source;
  for (const Example& e : examples()) {
    if (e.name == "cottage") cottage_source = e.source;
  }
  auto cottage = post(c, "/assemble", cottage_source);
  ASSERT_TRUE(cottage);
  ASSERT_EQ(cottage->status, 200);
  std::string drawings[4];
  const char* names[4] = {"auto", "standard", "strict", "prodigy"};
  for (int i = 0; i < 4; ++i) {
    auto r = post(c, std::string("/render?width=64&format=svg&terminal=") + names[i], cottage->body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << names[i];
    drawings[i] = r->body;
    if (i == 0) {
      EXPECT_EQ(r->get_header_value("X-Pix-Terminal").substr(0, 9), "standard ") << r->get_header_value("X-Pix-Terminal");
    }
  }
  EXPECT_EQ(drawings[0], drawings[1]);
  EXPECT_NE(drawings[1], drawings[2]);
  EXPECT_NE(drawings[1], drawings[3]);
  // Fifty clear screens pass the bound of 40 screens painted: the picture
  // comes drawn up to there, with the terminal and the notice beside it.
  auto bounded = post(c, "/render?width=64&format=svg", std::string(50, '\x0c'));
  ASSERT_TRUE(bounded);
  EXPECT_EQ(bounded->status, 200);
  EXPECT_EQ(bounded->get_header_value("X-Pix-Terminal").substr(0, 9), "standard ");
  EXPECT_EQ(bounded->get_header_value("X-Pix-Notice").rfind("the picture reached the bound of pixels painted", 0), 0u)
      << bounded->get_header_value("X-Pix-Notice");
  auto unbounded = post(c, "/render?width=64&format=svg", cottage->body);
  ASSERT_TRUE(unbounded);
  EXPECT_FALSE(unbounded->has_header("X-Pix-Notice"));
}

TEST_F(Endpoints, OversizedAndMalformedRequestsAndTheServerGoesOn) {
  auto c = client();
  auto big = post(c, "/assemble", std::string(kMaxBody + 1, ' '));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  auto just = post(c, "/assemble", std::string(kMaxBody, ' '));
  ASSERT_TRUE(just);
  EXPECT_EQ(just->status, 200);
  // Bytes that are no HTTP request; a request whose client goes away
  // before its body is complete.
  auto raw = [&](const std::string& bytes, bool wait) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server_->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && wait) {
      // The connection stays open: read up to the end of the short body.
      timeval limit{10, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char buffer[256];
      auto complete = [&] {
        const size_t head = reply.find("\r\n\r\n");
        const size_t length = reply.find("Content-Length: ");
        return head != std::string::npos && length != std::string::npos &&
               reply.size() >= head + 4 + std::stoul(reply.substr(length + 16));
      };
      for (ssize_t n; !complete() && (n = read(fd, buffer, sizeof buffer)) > 0;) {
        reply.append(buffer, static_cast<size_t>(n));
      }
    }
    if (fd >= 0) close(fd);
    return reply;
  };
  const std::string reply = raw("NONSENSE\r\n\r\n", true);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 400") << reply;
  EXPECT_NE(reply.find("bad request"), std::string::npos) << reply;
  raw("POST /assemble HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", false);
  auto after = post(c, "/assemble", kLineSource);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(after->body, kLineCode);
}

TEST_F(Endpoints, PageAndExamples) {
  auto c = client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script id=\"initial\" type=\"application/json\">null</script>"), std::string::npos);
  auto cottage = c.Get("/?example=cottage");
  ASSERT_TRUE(cottage);
  EXPECT_NE(cottage->body.find("{\"name\": \"cottage.pix\", \"source\": \""), std::string::npos);
  // The Japanese example comes as UTF-8.
  auto japanese = c.Get("/?example=japanese");
  ASSERT_TRUE(japanese);
  EXPECT_NE(japanese->body.find("日本"), std::string::npos);
  for (const char* path : {"/page.js", "/page.css"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_GT(r->body.size(), 100u) << path;
  }
}

TEST(Server, FileOpensInThePageAsSourceOrListing) {
  const auto dir = std::filesystem::temp_directory_path() / ("pixview-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto nap = dir / "line.nap";
  std::ofstream(nap, std::ios::binary) << kLineCode;
  Options o;
  o.file = nap.string();
  {
    Running s(o);
    auto c = s.client();
    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("{\"name\": \"line.nap\", \"source\": \""), std::string::npos);
    EXPECT_NE(page->body.find("LINEA,(0,0),(255,0)\\r\\nCS\\r\\n"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("\"listing\": true"), std::string::npos);
  }
  std::filesystem::remove_all(dir);
}

TEST(Server, WorkPastTheTimeLimitIsCutOff) {
  Options o;
  o.time_limit = std::chrono::milliseconds(1);
  Running s(o);
  auto c = s.client();
  // A picture of 8192 x 6144 pixels takes far longer than a millisecond.
  auto r = post(c, "/render?width=8192", kLineCode);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_NE(r->body.find("cut off"), std::string::npos);
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// The page's way of editing code: its pixdis -r -b listing in UTF-8,
// assembled under -Utf8, gives the code back byte for byte.
TEST(PageRoundTrip, CorpusCodeThroughItsUtf8Listing) {
  if (!std::filesystem::is_directory(CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pix_buffer listing{}, back{}, messages{};
    ASSERT_EQ(pix_list(reinterpret_cast<const unsigned char*>(code.data()), code.size(), "-r -b", &listing, nullptr), 0);
    const std::string utf8 = utf8_from_shift_jis(std::string(reinterpret_cast<char*>(listing.data), listing.size));
    const int status = pix_assemble(utf8.data(), utf8.size(), "-Ignorecase -Utf8", &back, &messages);
    EXPECT_EQ(status, 0) << entry.path() << ": " << reinterpret_cast<char*>(messages.data);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(back.data), back.size) == code) << entry.path();
    pix_free(&listing);
    pix_free(&back);
    pix_free(&messages);
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(Text, MessagesWithAndWithoutPlaces) {
  const auto m = parse_messages("3:14: error: Out of scale 'Y', ignore\nIllegal Scale Facter 0 [-SX0]\n12:x: odd\n");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].line, 3u);
  EXPECT_EQ(m[0].column, 14u);
  EXPECT_EQ(m[0].text, "error: Out of scale 'Y', ignore");
  EXPECT_EQ(m[1].line, 0u);
  EXPECT_EQ(m[2].line, 0u);
  EXPECT_EQ(m[2].text, "12:x: odd");
  EXPECT_EQ(json_string("a\"\\\n<é😀", true), "\"a\\\"\\\\\\n\\u003c\\u00e9\\ud83d\\ude00\"");
  EXPECT_EQ(base64(kLineCode.substr(0, 8)), "DihAQEBYeHg=");
  EXPECT_EQ(base64("a"), "YQ==");
  EXPECT_EQ(utf8_from_shift_jis("a\x8a\xbf\xb1\x85\x40"), "a漢ｱ\xef\xbf\xbd\x40");
}

}  // namespace
}  // namespace pixview
