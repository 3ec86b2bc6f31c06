// session.h - the host's side of a plug-in call: its PIP_SOCKET and the services behind it.
//
// The services in PIP_SOCKET are plain functions without a user pointer, so they reach the
// running session through one pointer owned here; a session installs itself for its lifetime.
// Only one session exists at a time, on the thread that calls the plug-in.
//
// The session owns the receive buffer the plug-in drains and watches the line: a line that
// fails closes the plug-in's windows (which is how the plug-in learns to stop) and is reported
// by the caller afterwards. Received bytes are never dropped: what the plug-in does not take
// is shown on the terminal screen when it would otherwise block the remote side.
//
// Every wait here (a full line, a timed read, the echo after an upload) is a poll on the line
// and the host's wake descriptors in slices of at most 50 ms; between slices, and at once when
// a key or a signal wakes it, the session serves the windows and the host's pass, so Cancel,
// Esc and Ctrl-C end any wait. A cancelled upload drops what the line could not take.
#pragma once

#include <pip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pipcall/receive_buffer.h"
#include "pipcall/received_files.h"
#include "pipcall/text_stream.h"

namespace mirravane {

class Line;

// What a session's services do beyond the line; each may be left empty.
struct SessionServices {
  // Every run of bytes read from the line, as read, before anything else sees it (the session
  // log). Whoever reads the line outside the session (the terminal) calls it too.
  std::function<void(std::span<const std::uint8_t>)> received;
  std::function<void(const char*)> info_message;
  std::function<void(const char*)> error_message;
  // The terminal screen: one received (or echoed) byte to show.
  std::function<void(std::uint8_t)> screen;
  // The host's transfer window (the socket's dlgTransferWin): action is PIP_TW_OPEN, _UPDATE
  // or _CLOSE with the plug-in's figures (null for a CLOSE without them); false from an
  // update asks the plug-in to stop. Empty: nothing is shown and transfers go on.
  std::function<bool(ULONG action, const PIP_XFER* xfer)> transfer_window;
  // One non-blocking pass of the window system (input and queued messages).
  std::function<void()> pump_windows;
  // Called at the end of every CoreLoop pass and between the slices of every wait, e.g. to
  // draw progress or to turn a signal into RequestCancel.
  std::function<void()> after_pass;
  // Descriptors that end a wait's slice when readable (the terminal's keys, the stop-signal
  // pipe); the windows and after_pass are served then. One that hangs up is no longer watched.
  std::vector<int> wake_fds;
};

class Session {
 public:
  Session(SessionServices services, Line* line);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  PIP_SOCKET& socket() { return socket_; }
  SessionServices& services() { return services_; }
  Line* line() const { return line_; }
  // The line from now on (the terminal's reconnect; null while there is none). The socket's
  // hfComDevice names it: a new handle for each line, 0 for none.
  void set_line(Line* line);
  ReceiveBuffer& received() { return rx_; }
  // The files a plug-in receives (fopen's write mode) and where they may go.
  ReceivedFiles& received_files() { return received_files_; }
  const ReceivedFiles& received_files() const { return received_files_; }

  // Sets the upload and download folders from Linux paths, shown in the platform's syntax;
  // received files land in download.
  bool SetFolders(const std::string& upload, const std::string& download, std::string* error);
  // --binary: files are streamed byte for byte instead of as text.
  void set_binary(bool binary) { binary_ = binary; }

  // One pass of the host's loop: the line into the receive buffer, the windows, progress.
  void CoreLoop();
  // Sends one byte; false when the line has failed (the failure is kept in line_error()).
  // Bytes that come faster than one every 200 us are gathered and written together at the
  // next pass, so a fast upload costs one write per block, not per byte; slower ones (any
  // upload with a pause) go out at once, which keeps their pace exact.
  bool PutChar(std::uint8_t byte);
  // Writes what PutChar gathered; false when the line has failed.
  bool Flush();
  // Moves everything waiting to the screen, then what the line keeps delivering: until nothing
  // came for quiet_ms (0: until nothing is there, without waiting), a cancel, or kDrainLimitMs
  // however chatty the remote side is. The quiet time counts from the last byte sent or
  // received, and is at least twice the longest the remote side took to answer a byte sent
  // in this session (the first byte received after it), up to half a second.
  void DrainToScreen(int quiet_ms);
  static constexpr int kDrainLimitMs = 2000;
  // After an upload's last byte, on a line that counts what its peer has not read (a new pty,
  // an exec: program): waits until the peer has read everything and quiet_ms (or the remote's
  // slowest answer, as DrainToScreen reckons it) passed since it read the last byte, or since
  // the last byte it sent; or until the line ended, a cancel, or limit_ms. What arrives
  // meanwhile is shown. Returns, and keeps in unread_at_end(), the bytes left unread then
  // (0 on other lines).
  std::size_t WaitForPeerToRead(int limit_ms, int quiet_ms);
  std::size_t unread_at_end() const { return unread_at_end_; }
  // ioSerTimedGetChar: the next received byte as soon as it comes, or 256 when msec passed,
  // the line failed or the upload was cancelled.
  LONG TimedGetChar(ULONG msec);

  // Forgets what the last upload left (counts, stream, cancel, received files) before the next.
  void ResetTransfer();
  // The transfer window's service: PIP_TW_UPDATE answers null (stop) on a cancel, a failed line
  // or the front end's Cancel. The last figures are kept for the outcome.
  PVOID TransferWindow(ULONG action, const PIP_XFER* xfer);
  const PIP_XFER& last_transfer() const { return last_xfer_; }
  bool transfer_shown() const { return xfer_seen_; }
  // The socket's ioSerSetParm and ioSerQueryParm.
  void SetLineParm(PIP_SERPARM* parm);
  void QueryLineParm(PIP_SERPARM* parm);
  // Whether parm is a whole record for the open line, which has settings; else false, with rc
  // saying why when the record is whole.
  bool LineParmUsable(PIP_SERPARM* parm) const;

  // Asks the plug-in to stop as its Cancel button would (safe from a signal handler's flag).
  void RequestCancel() { cancel_requested_ = true; }
  bool cancel_requested() const { return cancel_requested_; }
  bool cancelled() const { return cancelled_; }
  // The upload's transfer window closed or a cancel came while the line was full: what the line
  // had not taken was dropped, and PutChar drops the rest of this upload.
  bool dropped_on_cancel() const { return dropping_; }

  const std::string& line_error() const { return line_error_; }
  bool line_failed() const { return !line_error_.empty(); }
  // Bytes of this upload the line never took because it had ended (the plug-in's and those
  // gathered for the next write).
  std::uint64_t bytes_unsent() const { return bytes_unsent_; }
  // The upload's whole file went out and the line then ended because its program exited: the
  // program ended of its own accord after the upload, not under it. Whether it also read
  // everything is unread_at_end().
  bool ended_after_everything() const;
  std::uint64_t bytes_sent() const { return bytes_sent_; }

  // The stream the plug-in opened last, and what became of it.
  const StreamProgress& stream() const { return stream_; }
  bool stream_opened() const { return stream_opened_; }
  int open_error() const { return open_error_; }
  const std::string& opened_name() const { return opened_name_; }
  // A file to read: binary (byte for byte) when asked or under --binary, else CR LF as LF.
  FILE* OpenStream(const char* platform_name, bool binary = false);
  // A file the host opened itself (standard input, a pipe, a FIFO): the next fopen of exactly
  // platform_name reads fd instead of opening the name. The session owns fd from here on.
  void OfferFile(std::string platform_name, int fd);

  // Whether the plug-in looked at received bytes during this upload (it shows the echo).
  bool echo_taken() const { return echo_taken_; }
  void NoteEchoTaken() { echo_taken_ = true; }
  // The plug-in's last dlgErrorMsg text since ResetTransfer ("" for none): why it stopped.
  const std::string& plugin_error() const { return plugin_error_; }
  void NotePluginError(std::string text) {
    plugin_error_ = std::move(text);
    if (!line_failed()) plugin_error_before_end_ = true;
  }

 private:
  void FillFromLine();
  bool WriteAll(std::span<const std::uint8_t> bytes);
  void FailLine(const std::string& message);
  void CloseTransferWindows(bool destroy);
  bool TransferWindowOpen() const;
  // One slice of a wait: until the line is ready for events (0: only the wake descriptors),
  // a wake descriptor or source_fd (when not -1) is readable, or timeout_ns passed; then Serve
  // when it is due.
  void WaitSlice(short events, std::int64_t timeout_ns, int source_fd = -1);
  // The windows, the host's pass and a requested cancel, as CoreLoop serves them.
  void Serve();
  void ShowReceived();
  // While the file the plug-in reads has nothing to give (a pipe whose writer pauses): what was
  // gathered goes out, and the line is read on, until fd is readable. Between lines what
  // arrives is shown at once (a writer may wait for the answer to its last line); within a
  // line it is kept for a plug-in that reads the echo. 0 when fd is ready to be read; EINTR
  // on a cancel; EIO for a terminal that hung up.
  int AwaitSource(int fd, bool between_lines);
  // Something was received now: the answer to the first byte sent since the last arrival.
  void NoteArrival();

  PIP_SOCKET socket_{};
  ReceivedFiles received_files_;
  PIP_XFER last_xfer_{};
  bool xfer_seen_ = false;
  HFILE last_handle_ = 0;
  SessionServices services_;
  Line* line_;
  ReceiveBuffer rx_;
  bool binary_ = false;
  volatile bool cancel_requested_ = false;
  bool cancelled_ = false;
  bool cancel_told_ = false;  // the transfer window told the plug-in: its writes go out again
  bool dropping_ = false;
  bool echo_taken_ = false;
  std::string plugin_error_;
  bool plugin_error_before_end_ = false;  // said while the line still worked
  std::uint64_t bytes_unsent_ = 0;
  std::size_t unread_at_end_ = 0;
  std::int64_t last_serve_ns_ = 0;
  std::string line_error_;
  std::uint64_t bytes_sent_ = 0;
  std::vector<std::uint8_t> out_;         // gathered by PutChar, not yet written
  std::int64_t out_since_ns_ = 0;         // when the oldest gathered byte came
  std::int64_t last_write_ns_ = 0;        // when PutChar last wrote at once
  std::int64_t last_fill_ns_ = 0;         // when the line was last read
  std::int64_t last_out_ns_ = 0;          // when the line last took a byte
  std::int64_t last_arrival_ns_ = 0;      // when the line last delivered a byte
  std::int64_t unanswered_since_ns_ = 0;  // the first byte sent since then went out (0: none)
  std::int64_t answer_ns_ = 0;            // the longest from a byte sent to the next arrival
  StreamProgress stream_;
  bool stream_opened_ = false;
  int open_error_ = 0;
  std::string opened_name_;
  std::string offered_name_;
  int offered_fd_ = -1;
};

}  // namespace mirravane
