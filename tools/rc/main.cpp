// main.cpp - os2rc, the resource compiler: preprocessed resource script -> C++ resource table.
//
// Reads the whole script, compiles it in memory and only then writes the output: to a new
// file beside the target, renamed over it when complete, so a script with an error or a failed
// write never leaves a partial or stale-looking output behind. Errors go to stderr as
// "file:line: message"; the exit status is 0 on success, 1 for a script or file error, 2 for
// wrong usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "rc_compiler.h"

namespace {

constexpr std::size_t kMaxScript = 16u << 20;

const char kUsage[] =
    "usage: os2rc SCRIPT OUTPUT.cpp\n"
    "       os2rc --help\n"
    "\n"
    "Compiles a resource script that has already been run through the C preprocessor (line\n"
    "markers are followed for error positions) into C++ source that defines the module's\n"
    "resource table `os2_resource_table`: DLGTEMPLATE blocks become binary dialog templates\n"
    "(type 4), DLGINCLUDE statements dialog-include resources (type 16). OUTPUT.cpp is replaced\n"
    "only when the whole script compiles; on an error nothing is written, the error is printed\n"
    "as file:line: message and the exit status is 1. Wrong usage exits with 2.\n"
    "The language is described in tools/rc/README.md.\n";

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

// Writes text to a fresh file beside path and renames it over path.
bool WriteAtomically(const std::string& path, const std::string& text, std::string* error) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(attempt);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  int saved = errno;
  bool ok = done == text.size();
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    *error = "cannot write " + path + ": " + std::strerror(saved);
  }
  return ok;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::cerr << "os2rc: expected SCRIPT OUTPUT.cpp (see --help)\n";
    return 2;
  }
  std::string script_path = argv[1];
  std::string output_path = argv[2];
  std::string text;
  if (!ReadFile(script_path, &text)) {
    std::cerr << "os2rc: cannot read " << script_path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (text.size() > kMaxScript) {
    std::cerr << "os2rc: " << script_path << " is larger than 16 MiB\n";
    return 1;
  }
  rctool::CompileResult result = rctool::CompileScript(text, script_path);
  if (!result.error.empty()) {
    std::cerr << result.error << "\n";
    return 1;
  }
  std::string error;
  if (!WriteAtomically(output_path,
                       rctool::ResourceTableSource(result.resources, BaseName(script_path)),
                       &error)) {
    std::cerr << "os2rc: " << error << "\n";
    return 1;
  }
  return 0;
}
