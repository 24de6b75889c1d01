// The Python module pix: the C calls with Python's types. Sources given as
// str are UTF-8 turned into the Shift-JIS the assembler reads; listings and
// messages come back as str from Shift-JIS. A call whose program would fail
// raises pix.Error with the status and the messages. The GIL is released
// while a call works, so that threads render at once.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "pix/pix.h"

namespace py = pybind11;

namespace {

// The Shift-JIS codec of the lister's listings and the messages. Bytes no
// character stands for pass as lone surrogates (str.encode("shift_jis",
// "surrogateescape") gives them back).
constexpr const char* kCodec = "shift_jis";
constexpr const char* kUnmapped = "surrogateescape";

using Call = int (*)(const unsigned char*, size_t, const char*, pix_buffer*, pix_buffer*);

int assemble_call(const unsigned char* source, size_t size, const char* switches, pix_buffer* code,
                  pix_buffer* messages) {
  return pix_assemble(reinterpret_cast<const char*>(source), size, switches, code, messages);
}

// What a call gave back, freed when dropped.
struct Result {
  pix_buffer output{};
  pix_buffer messages{};
  int status = 0;
  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() {
    pix_free(&output);
    pix_free(&messages);
  }
  std::string_view text(const pix_buffer& b) const {
    return {reinterpret_cast<const char*>(b.data), b.size};
  }
};

py::str from_shift_jis(std::string_view bytes) {
  return py::reinterpret_steal<py::str>(PyUnicode_Decode(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), kCodec, kUnmapped));
}

// The assembler's own reading of a UTF-8 source as its Shift-JIS codes.
constexpr const char* kUtf8Switch = "-Utf8";

// The bytes of a bytes-like object (copied: the call runs without the GIL).
std::string bytes_of(const py::buffer& data) {
  const py::buffer_info info = data.request();
  if (info.ndim > 1 || info.itemsize != 1) throw py::type_error("pix: code must be bytes-like, one byte per item");
  return std::string(static_cast<const char*>(info.ptr), static_cast<size_t>(info.size));
}

// Runs the call without the GIL; raises `error` when the status is not 0.
void run(Result& result, const py::object& error, Call call, const std::string& input, const std::string& switches) {
  {
    py::gil_scoped_release unlocked;
    result.status = call(reinterpret_cast<const unsigned char*>(input.data()), input.size(), switches.c_str(),
                         &result.output, &result.messages);
  }
  if (result.status == 0) return;
  py::object raised = error(result.status, from_shift_jis(result.text(result.messages)));
  PyErr_SetObject(error.ptr(), raised.ptr());
  throw py::error_already_set();
}

// One word of the renderer's switches; a blank would split it.
std::string word(const std::string& value, const char* name) {
  if (value.empty() || value.find_first_of(" \t\r\n\v\f") != std::string::npos) {
    throw py::value_error(std::string("pix.render: ") + name + " must be one word, not '" + value + "'");
  }
  return value;
}

constexpr const char* kErrorClass = R"(
class Error(Exception):
    """A call ended as its program would fail: `status` is the program's
    exit status, `messages` what it wrote on its standard error."""

    def __init__(self, status, messages):
        super().__init__(status, messages)
        self.status = status
        self.messages = messages

    def __str__(self):
        return "status %d: %s" % (self.status, self.messages.rstrip("\n"))
)";

}  // namespace

PYBIND11_MODULE(pix, m) {
  m.doc() =
      "NAPLPS picture code assembled, listed and drawn: pixasm, pixdis and pixrender as calls. "
      "Switches are one string, split at blanks (quotes are not honoured); switches that name "
      "files are refused.";
  m.attr("__version__") = pix_version();
  py::dict scope;
  scope["__name__"] = "pix";
  py::exec(kErrorClass, scope);
  const py::object error = scope["Error"];
  m.attr("Error") = error;

  m.def(
      "assemble",
      [error](const py::object& source, const std::string& switches) {
        // A str goes to the assembler as UTF-8, which it reads as Shift-JIS.
        const bool is_text = py::isinstance<py::str>(source);
        const std::string text = is_text ? std::string(py::bytes(source.attr("encode")("utf-8"))) : bytes_of(source);
        Result result;
        run(result, error, assemble_call, text, is_text ? std::string(kUtf8Switch) + " " + switches : switches);
        const std::string_view code = result.text(result.output);
        return py::bytes(code.data(), code.size());
      },
      py::arg("source"), py::arg("switches") = "",
      "The code pixasm makes of the source: a str (read as UTF-8 under pixasm's -Utf8, each "
      "character as its Shift-JIS code) or bytes (Shift-JIS, taken as they are).");

  m.def(
      "listing",
      [error](const py::buffer& code, const std::string& switches) {
        Result result;
        run(result, error, pix_list, bytes_of(code), switches);
        return from_shift_jis(result.text(result.output));
      },
      py::arg("code"), py::arg("switches") = "", "The listing pixdis writes of the code, e.g. switches=\"-r\".");

  m.def(
      "render",
      [error](const py::buffer& code, int width, const std::string& format, const std::string& terminal,
              bool animate) {
        std::string switches = "-w " + std::to_string(width) + " -f " + word(format, "format");
        if (terminal != "auto") switches += " -t " + word(terminal, "terminal");
        if (animate) switches += " -a";
        Result result;
        run(result, error, pix_render, bytes_of(code), switches);
        const std::string_view picture = result.text(result.output);
        return py::bytes(picture.data(), picture.size());
      },
      py::arg("code"), py::arg("width") = 1024, py::arg("format") = "png", py::arg("terminal") = "auto",
      py::arg("animate") = false,
      "The picture pixrender draws of the code: PNG or SVG bytes, still or animated; terminal "
      "\"auto\" lets the code choose.");
}
