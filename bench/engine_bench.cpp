// engine_bench.cpp - bench_engine: the upload plug-in's own cost per byte (Google Benchmark).
//
// The plug-in is loaded with DosLoadModule, its entry points resolved by ordinal as the host
// does, and pipSend called on a file name with a host whose services only count: ioSerPutChar
// counts, fopen hands out an in-memory stream, CoreLoop does nothing, nothing is received.
// Settings (delay 0, echo off or on) come from a temporary profile, never the user's own.
// DosSleep(0) runs as the platform does it, or as a no-op hook that leaves the engine's work.
#include <benchmark/benchmark.h>
#include <os2ext.h>
#include <pip.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text_files.h"
#include "upload_profile.h"

namespace {

// The one owner of what the services and the benchmarks share: the counting host.
struct EngineHost {
  bool ready = false;
  std::string error;
  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
  HMODULE hmod = NULLHANDLE;
  PIP_SOCKET socket{};
  PIP_PLUG plug{};
  std::vector<char> text;  // the file being sent
  std::uint64_t put_chars = 0;
  std::uint64_t sleeps = 0;
};

EngineHost& Host() {
  static EngineHost host;
  return host;
}

extern "C" {
static void APIENTRY BenchSerPutChar(CHAR) { ++Host().put_chars; }
static void APIENTRY BenchConPutChar(CHAR) {}
static LONG APIENTRY BenchSerQueryAvail(void) { return 0; }
static LONG APIENTRY BenchSerGetChar(void) { return 256; }
static void APIENTRY BenchCoreLoop(void) {}
static void APIENTRY BenchInfoMsg(PSZ) {}
static FILE* APIENTRY BenchFopen(PCSZ, PCSZ, LONG) {
  EngineHost& h = Host();
  return fmemopen(h.text.data(), h.text.size(), "r");
}
static LONG APIENTRY BenchFclose(FILE* stream) { return std::fclose(stream); }
static LONG APIENTRY BenchFgetc(FILE* stream) { return std::fgetc(stream); }
static void BenchNoSleep(ULONG, void*) { ++Host().sleeps; }
}

template <typename F>
bool Resolve(HMODULE hmod, ULONG ordinal, F* out, std::string* error) {
  PFN pfn = nullptr;
  APIRET rc = DosQueryProcAddr(hmod, ordinal, nullptr, &pfn);
  if (rc != NO_ERROR || pfn == nullptr) {
    *error = "DosQueryProcAddr(" + std::to_string(ordinal) + ") = " + std::to_string(rc);
    return false;
  }
  *out = reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(pfn));
  return true;
}

bool LoadPlugin(const std::string& path, EngineHost* h) {
  char failed[CCHMAXPATH] = {};
  APIRET rc = DosLoadModule(failed, sizeof failed, path.c_str(), &h->hmod);
  if (rc != NO_ERROR) {
    h->error = "DosLoadModule(" + path + ") = " + std::to_string(rc);
    return false;
  }
  PIP_PLUG& p = h->plug;
  p.hmPlugDll = h->hmod;
  return Resolve(h->hmod, 1, &p.pipCustom, &h->error) &&
         Resolve(h->hmod, 2, &p.pipSend, &h->error) &&
         Resolve(h->hmod, 3, &p.pipIntro, &h->error) &&
         Resolve(h->hmod, 4, &p.pipSetup, &h->error) &&
         Resolve(h->hmod, 5, &p.pipInit, &h->error) &&
         Resolve(h->hmod, 6, &p.pipReceive, &h->error) &&
         Resolve(h->hmod, 7, &p.pipCleanup, &h->error);
}

void FillSocket(EngineHost* h) {
  PIP_SOCKET& s = h->socket;
  s.PipVersion = PIP_VERSION;
  s.hab = h->hab;
  std::strcpy(s.szUploadDir, "C:\\");
  std::strcpy(s.szDownloadDir, "C:\\");
  s.ioConPutChar = BenchConPutChar;
  s.ioSerQueryAvail = BenchSerQueryAvail;
  s.ioSerGetChar = BenchSerGetChar;
  s.ioSerPutChar = BenchSerPutChar;
  s.dlgHwndFrame = NULLHANDLE;
  s.dlgErrorMsg = BenchInfoMsg;
  s.dlgInfoMsg = BenchInfoMsg;
  s.fopen = BenchFopen;
  s.fclose = BenchFclose;
  s.fgetc = BenchFgetc;
  s.CoreLoop = BenchCoreLoop;
}

std::string DefaultPluginPath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../lib/mirravane/plugins/pipascii.so";
}

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Arguments: file size, free sleep (1: hooked no-op, 0: the real DosSleep(0)), echo switch.
void BM_PipSend(benchmark::State& state) {
  EngineHost& h = Host();
  if (!h.ready) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  const auto size = static_cast<std::uint64_t>(state.range(0));
  const bool free_sleep = state.range(1) != 0;
  const auto echo = static_cast<std::uint32_t>(state.range(2));

  std::string error;
  bench::TempDir dir;
  std::string file;
  if (!dir.Create(&error) ||
      !bench::WriteTextFile(file = dir.path() + "/upload.txt", size, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  h.text = ReadFile(file);
  if (!bench::WriteUploadSettings(0, echo, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (h.plug.pipInit(&h.socket, &h.plug) != 0) {
    state.SkipWithError("pipInit refused");
    return;
  }
  Os2SetSleepHook(free_sleep ? BenchNoSleep : nullptr, nullptr);
  char path[CCHMAXPATH];
  std::snprintf(path, sizeof path, "C:%s", file.c_str());
  for (char* c = path; *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }

  for (auto _ : state) {
    h.put_chars = 0;
    LONG rc = h.plug.pipSend(&h.socket, &h.plug, path, nullptr);
    if (rc != 0 || h.put_chars != size) {
      state.SkipWithError(("pipSend returned " + std::to_string(rc) + " after " +
                           std::to_string(h.put_chars) + " bytes")
                              .c_str());
      break;
    }
  }
  Os2SetSleepHook(nullptr, nullptr);
  h.plug.pipCleanup(&h.socket, &h.plug);

  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  // Time per byte, printed with its unit (e.g. "360ns").
  state.counters["per_byte"] =
      benchmark::Counter(static_cast<double>(size), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

BENCHMARK(BM_PipSend)
    ->ArgNames({"bytes", "free_sleep", "echo"})
    ->ArgsProduct({{4096, 1 << 20}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string plugin = DefaultPluginPath();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--pip=", 0) == 0) {
      plugin = arg.substr(6);
    } else {
      std::fprintf(stderr, "bench_engine: unknown option %s (--pip=PATH, --benchmark_*)\n",
                   argv[i]);
      return 2;
    }
  }

  // The plug-in reads its settings from the profile: a temporary one, never the user's.
  bench::TempDir profile_dir;
  std::string error;
  if (!profile_dir.Create(&error)) {
    std::fprintf(stderr, "bench_engine: %s\n", error.c_str());
    return 1;
  }
  setenv("USER_INI", (profile_dir.path() + "/user.ini").c_str(), 1);

  EngineHost& h = Host();
  h.hab = WinInitialize(0);
  h.hmq = h.hab != NULLHANDLE ? WinCreateMsgQueue(h.hab, 0) : NULLHANDLE;
  if (h.hmq == NULLHANDLE) {
    h.error = "WinInitialize/WinCreateMsgQueue failed";
  } else if (LoadPlugin(plugin, &h)) {
    FillSocket(&h);
    h.ready = h.plug.pipIntro(&h.socket, &h.plug) == 0;
    if (!h.ready) h.error = "pipIntro refused the host";
  }
  if (!h.ready) std::fprintf(stderr, "bench_engine: %s\n", h.error.c_str());

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (h.hmod != NULLHANDLE) DosFreeModule(h.hmod);
  if (h.hmq != NULLHANDLE) WinDestroyMsgQueue(h.hmq);
  if (h.hab != NULLHANDLE) WinTerminate(h.hab);
  return h.ready ? 0 : 1;
}
