// share_test.cpp - the share server with socat as its clients.
//
// Each socat runs as a child with its standard input and output on pipes the test holds, so
// the test writes what a client sends and reads what it got. The test plays the terminal's
// loop: poll the server's descriptors, Serve, hand it the device's bytes. Waits are for
// conditions with a generous bound, never for a time.
#include "share/share_choice.h"
#include "share/share_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace mirravane {
namespace {

// The longest ServeUntil waits for a condition. A passing test leaves as soon as its condition
// holds, so only a failing one spends this time.
constexpr auto kBound = std::chrono::seconds(20);

// A folder of its own for each test that makes a socket file. Tests declare it before the server
// and the clients, so it is destroyed after them and their paths exist as long as they run.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "share_test.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, which is why the pattern is a writable
    // string and is itself the result.
    path = mkdtemp(pattern.data()) ? pattern : "";
    EXPECT_FALSE(path.empty());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Test data in which a lost or shifted piece shows. i * 7 alone repeats every 256 bytes, so i >> 8
// is mixed in: with seed 0, byte 0 is 0 and byte 256 is (1792 ^ 1) cut to 8 bits, which is 1. The
// whole repeats after 65536 bytes.
std::vector<std::byte> Pattern(std::size_t size, unsigned seed = 0) {
  std::vector<std::byte> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::byte>((i * 7 + seed) ^ (i >> 8));
  return out;
}

// socat between its standard streams and the share.
class Socat {
 public:
  explicit Socat(const std::string& address) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of every program started later. Without it a second socat
    // would hold a copy of the first one's input, and closing that input here would no longer give
    // the first an end of file.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The copies dup2 makes on 0 and 1 do not carry the close-on-exec flag, so they outlive
      // execl while the four original ends close by themselves.
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl("/usr/bin/socat", "socat", "-b", "65536", "STDIO", address.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves out the exit handlers and buffered output that
      // the child inherited from the test program.
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    // Only the reading end is non-blocking, so Drain can stop when the pipe is empty. The writing
    // end stays blocking, and Send relies on that to wait for room.
    fcntl(from_, F_SETFL, O_NONBLOCK);
  }
  // Closing the pipes may already end socat, but the signal covers one that is still connected.
  // waitpid then reaps it, so no zombie is left behind.
  ~Socat() {
    CloseInput();
    if (from_ >= 0) close(from_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // What came to the client's output since the last call (non-blocking).
  void Drain() {
    std::byte buffer[65536];
    for (;;) {
      ssize_t n = read(from_, buffer, sizeof buffer);
      // Zero is the end of the output and a negative result usually means that nothing is there
      // yet. Both end this call, and a later call tries again.
      if (n <= 0) return;
      got.insert(got.end(), buffer, buffer + n);
    }
  }
  // Writes everything, going round again after a partial write. It blocks while the pipe is full,
  // so a large amount needs the server to be served meanwhile, from another thread.
  void Send(std::span<const std::byte> data) {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(to_, data.data() + done, data.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  void CloseInput() {
    if (to_ >= 0) close(to_);
    // Marks the end as closed, so the destructor's second call does nothing. Otherwise it could
    // close an unrelated descriptor that had been given the same number.
    to_ = -1;
  }
  std::vector<std::byte> got;

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// One pass of the terminal's loop: poll the server (briefly), serve it.
void Pass(ShareServer& server, int timeout_ms = 10) {
  // Asked for anew on every pass because clients come and go. Serve gets the same list back with
  // the results poll filled in; after a timeout it is called too, with nothing marked ready.
  std::vector<pollfd> fds = server.PollFds();
  poll(fds.data(), fds.size(), timeout_ms);
  server.Serve(fds);
}

// Runs passes until done() holds, or returns false at kBound. done() is called before each pass
// and may have effects, such as taking chunks. The readers are drained on every pass, because a
// full output pipe would stop their socat from reading and make them look stuck to the server.
bool ServeUntil(ShareServer& server, const std::function<bool()>& done,
                const std::vector<Socat*>& readers = {}) {
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Pass(server);
    for (Socat* r : readers) r->Drain();
  }
  return true;
}

std::unique_ptr<ShareServer> OpenShare(const std::string& word, std::string* error) {
  auto choice = ParseShareChoice(word, error);
  EXPECT_TRUE(choice) << *error;
  return choice ? ShareServer::Open(*choice, error) : nullptr;
}

// Takes the notes out of the server, so each call returns only those made since the last one. An
// empty string means there were none.
std::string Notes(ShareServer& server) {
  std::string all;
  for (const auto& n : server.TakeNotes()) all += n + "\n";
  return all;
}

TEST(ParseShareChoice, ReadsEachFormAndRefusesWithOneLine) {
  struct Case {
    const char* text;
    const char* formatted;  // "" for an error
    const char* error;
  };
  const Case cases[] = {
      {"unix:/tmp/tty.sock", "unix:/tmp/tty.sock", ""},
      {"unix:rel/path", "unix:rel/path", ""},
      {"tcp:4000", "tcp:127.0.0.1:4000", ""},
      {"tcp:127.0.0.1:4000", "tcp:127.0.0.1:4000", ""},
      {"tcp:0.0.0.0:4000", "tcp:0.0.0.0:4000", ""},
      {"tcp:[::1]:4000", "tcp:[::1]:4000", ""},
      {"unix:", "", "share 'unix:' needs a path (unix:PATH)"},
      {"tcp:0", "", "share port '0' must be a number from 1 to 65535"},
      {"tcp:99999", "", "share port '99999' must be a number from 1 to 65535"},
      {"tcp:localhost:4000", "",
       "share address 'localhost' is not a numeric address (such as 127.0.0.1 or [::1])"},
      {"tcp:::1:4000", "", "share 'tcp:::1:4000': put an IPv6 address in brackets"},
      {"tcp:[::1]4000", "", "share 'tcp:[::1]4000': use tcp:[IPv6-ADDRESS]:PORT"},
      {"/tmp/x", "", "unknown share '/tmp/x' (use unix:PATH, tcp:PORT or tcp:ADDRESS:PORT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto choice = ParseShareChoice(c.text, &error);
    if (*c.formatted) {
      ASSERT_TRUE(choice) << error;
      EXPECT_EQ(FormatShareChoice(*choice), c.formatted);
      EXPECT_EQ(ParseShareChoice(FormatShareChoice(*choice), &error), choice);
    } else {
      EXPECT_FALSE(choice);
      EXPECT_EQ(error, c.error);
    }
  }
  std::string error;
  // 120 characters do not fit a Unix socket address, whose path field holds 108 bytes on Linux.
  // The next check keeps the message to 80 characters, so it cannot quote the whole path.
  EXPECT_FALSE(ParseShareChoice("unix:" + std::string(120, 'x'), &error));
  EXPECT_LE(error.size(), 80u) << error;
}

TEST(ShareServer, TwoClientsSeeTheSameBytesInOrder) {
  TempDir dir;
  std::string error;
  auto server = OpenShare("unix:" + dir.path + "/s", &error);
  ASSERT_TRUE(server) << error;
  // Both may connect in either order. That does no harm here, since the expected notes name
  // clients by number only and both get the same data.
  Socat a("UNIX-CONNECT:" + dir.path + "/s"), b("UNIX-CONNECT:" + dir.path + "/s");
  ASSERT_TRUE(ServeUntil(*server, [&] { return server->client_count() == 2; }));
  EXPECT_EQ(Notes(*server),
            "share client 1 joined (1 connected)\nshare client 2 joined (2 connected)\n");
  // 2 MiB, sent as 128 pieces of 16384 bytes.
  const auto data = Pattern(2 << 20);
  for (std::size_t at = 0; at < data.size(); at += 16384) {
    server->Broadcast(std::span(data).subspan(at, 16384));
    // As a device would: the next piece comes once the clients have taken this one.
    ASSERT_TRUE(ServeUntil(*server,
                           [&] { return a.got.size() >= at + 16384 && b.got.size() >= at + 16384; },
                           {&a, &b}));
  }
  EXPECT_EQ(a.got, data);
  EXPECT_EQ(b.got, data);
  EXPECT_EQ(Notes(*server), "");
}

TEST(ShareServer, ClientThatNeverReadsIsDroppedAtItsBoundAndTheOthersGoOn) {
  TempDir dir;
  std::string error;
  auto server = OpenShare("unix:" + dir.path + "/s", &error);
  ASSERT_TRUE(server) << error;
  Socat reader("UNIX-CONNECT:" + dir.path + "/s");
  // Waiting here before the second client starts makes the reader client 1 and the stuck one
  // client 2, the number the note at the end names.
  ASSERT_TRUE(ServeUntil(*server, [&] { return server->client_count() == 1; }));
  Socat stuck("UNIX-CONNECT:" + dir.path + "/s");  // its output is never read
  ASSERT_TRUE(ServeUntil(*server, [&] { return server->client_count() == 2; }));
  server->TakeNotes();
  // 16 MiB in 256 pieces. It has to be far more than the 256 KiB in the note, because the stuck
  // client's pipe, its socat and the socket buffers take in some data before the server's own
  // queue starts to grow.
  const auto data = Pattern(16 << 20, 3);
  for (std::size_t at = 0; at < data.size(); at += 65536) {
    server->Broadcast(std::span(data).subspan(at, 65536));
    ASSERT_TRUE(ServeUntil(*server, [&] { return reader.got.size() >= at + 65536; }, {&reader}));
  }
  EXPECT_EQ(reader.got, data);
  EXPECT_EQ(server->client_count(), 1u);
  EXPECT_EQ(Notes(*server),
            "share client 2 dropped: it took nothing of the last 256 KiB (1 connected)\n");
}

TEST(ShareServer, ChunksFromTwoWritersNeverInterleave) {
  TempDir dir;
  std::string error;
  auto server = OpenShare("unix:" + dir.path + "/s", &error);
  ASSERT_TRUE(server) << error;
  Socat a("UNIX-CONNECT:" + dir.path + "/s");
  ASSERT_TRUE(ServeUntil(*server, [&] { return server->client_count() == 1; }));
  Socat b("UNIX-CONNECT:" + dir.path + "/s");
  ASSERT_TRUE(ServeUntil(*server, [&] { return server->client_count() == 2; }));
  constexpr std::size_t kEach = 1000 * 1000;
  // Send blocks once a pipe is full, and only serving empties it again, so the writing needs its
  // own thread. That thread touches just the two clients' inputs; the server and the counters
  // below stay with the main thread.
  std::thread writers([&] {
    std::vector<std::byte> as(1000, std::byte{'A'}), bs(1000, std::byte{'B'});
    for (std::size_t done = 0; done < kEach; done += 1000) {
      a.Send(as);
      b.Send(bs);
    }
  });
  std::map<int, std::size_t> by_client;
  std::map<int, char> letter;
  std::size_t total = 0, chunks = 0, mixed = 0;
  ASSERT_TRUE(ServeUntil(*server, [&]() -> bool {
    while (auto chunk = server->TakeChunk()) {
      ++chunks;
      const char first = static_cast<char>(chunk->bytes.front());
      // The first byte a client sends settles its letter. Any later byte from it that differs is
      // counted as mixed, so one foreign byte inside a chunk is enough to fail.
      if (!letter.count(chunk->client)) letter[chunk->client] = first;
      for (std::byte x : chunk->bytes)
        if (static_cast<char>(x) != letter[chunk->client]) ++mixed;
      by_client[chunk->client] += chunk->bytes.size();
      total += chunk->bytes.size();
    }
    // All 2,000,000 bytes have been taken by now, so the writers have nothing left to block on and
    // the join that follows is short.
    return total >= 2 * kEach;
  }));
  writers.join();
  EXPECT_EQ(mixed, 0u) << "bytes of one writer inside the other's chunks, in " << chunks;
  EXPECT_EQ(by_client[1], kEach);
  EXPECT_EQ(by_client[2], kEach);
  EXPECT_NE(letter[1], letter[2]);
}

TEST(ShareServer, HeldInputWaitsTheWriterIsToldAndItComesAfter) {
  TempDir dir;
  std::string error;
  auto server = OpenShare("unix:" + dir.path + "/s", &error);
  ASSERT_TRUE(server) << error;
  Socat typist("UNIX-CONNECT:" + dir.path + "/s");
  ASSERT_TRUE(ServeUntil(*server, [&] { return server->client_count() == 1; }));
  // The hold is set before anything is typed, so the three bytes cannot slip out as a chunk first.
  server->SetHold(true);
  const std::vector<std::byte> typed = {std::byte{'l'}, std::byte{'s'}, std::byte{'\r'}};
  typist.Send(typed);
  const std::string notice = "\r\n[mirravane: an upload is running; your input waits]\r\n";
  ASSERT_TRUE(ServeUntil(*server, [&] { return typist.got.size() >= notice.size(); }, {&typist}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(typist.got.data()), typist.got.size()),
            notice);
  EXPECT_FALSE(server->TakeChunk());
  server->SetHold(false);
  // No pass runs between the release and this call: the held bytes must come out at once, as one
  // chunk, without another poll.
  auto chunk = server->TakeChunk();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->bytes, typed);
}

TEST(ShareServer, UnixSocketIsForThisUserOnlyWhateverTheUmask) {
  TempDir dir;
  // With a umask of 0 nothing is taken off a new file's mode, so the 0600 checked below has to
  // come from the server. The old value is put back before the first ASSERT can leave the test,
  // because the umask belongs to the whole process.
  const mode_t old = umask(0);
  std::string error;
  auto server = OpenShare("unix:" + dir.path + "/s", &error);
  umask(old);
  ASSERT_TRUE(server) << error;
  struct stat st {};
  ASSERT_EQ(lstat((dir.path + "/s").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  server.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/s")) << "its own socket goes at the end";
}

TEST(ShareServer, ReplacesOnlyAStaleSocket) {
  TempDir dir;
  const std::string path = dir.path + "/s";
  std::string error;
  {  // A socket left by a program that is gone: connect is refused, so it is replaced.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound socket does not remove its name from the folder. As nobody listens on it,
    // this makes the stale file the test needs.
    close(fd);
  }
  auto live = OpenShare("unix:" + path, &error);
  ASSERT_TRUE(live) << error;
  // A live one is left alone, and goes on serving.
  EXPECT_EQ(OpenShare("unix:" + path, &error), nullptr);
  EXPECT_EQ(error, "share unix:" + path + ": another program is listening there");
  live->TakeNotes();
  Socat client("UNIX-CONNECT:" + path);
  // A client that can still join by path shows that the refused second open neither removed nor
  // replaced the live socket.
  ASSERT_TRUE(ServeUntil(*live, [&] { return live->client_count() == 1; }));
  // Ending the server takes its socket away, so the next line creates an ordinary file under the
  // same name.
  live.reset();
  // Not a socket: never removed.
  std::ofstream(path) << "keep me";
  EXPECT_EQ(OpenShare("unix:" + path, &error), nullptr);
  EXPECT_EQ(error, "share unix:" + path + ": exists and is not a socket (left as it is)");
  std::ifstream in(path);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
}

TEST(ShareServer, TcpListensOnLoopbackByDefault) {
  int port = 0;
  {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the kernel picks a free one; getsockname then tells which. The
    // socket is closed before the server binds that port.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    close(fd);
  }
  std::string error;
  auto server = OpenShare("tcp:" + std::to_string(port), &error);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(server->name(), "tcp:127.0.0.1:" + std::to_string(port));
  Socat client("TCP:127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(ServeUntil(*server, [&] { return server->client_count() == 1; }));
  // Sent in a single Broadcast. 100000 bytes stay below the 256 KiB at which a client that takes
  // nothing is dropped.
  const auto data = Pattern(100000);
  server->Broadcast(data);
  ASSERT_TRUE(ServeUntil(*server, [&] { return client.got.size() >= data.size(); }, {&client}));
  EXPECT_EQ(client.got, data);
}

}  // namespace
}  // namespace mirravane
