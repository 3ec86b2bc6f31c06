// terminal_paint.cpp - what lies under the windows: the remote's screen or a view of it, the
// help over it, and the status line.
//
// Everything here runs when the screen is drawn, so what it shows is of that moment: the
// upload's count on the status line is read together with the transfer window's. The status
// line says one thing, the first that applies: the command keys after the escape key, a
// message of the last seconds, the upload, the keys of the dialog that has the keyboard, the
// help's or the view's place, else the line (or the device it waits for) and the modes.
#include <algorithm>

#include "text/printable.h"
#include "line/line.h"
#include "terminal/dialog_hint.h"
#include "terminal/terminal.h"
#include "terminal/upload_status.h"

namespace mirravane {
namespace {

using os2::tty::Attr;
using os2::tty::Canvas;

// A run's attribute holds from its offset to the next run's, so each pass draws the text up to the
// coming offset before it takes on the new attribute. The loop makes one pass more than there are
// runs, for the text after the last one. With "abcdef" and runs at 0 and 4, pass 0 draws nothing,
// pass 1 draws "abcd" in the first run's attribute and pass 2 draws "ef" in the second's. Text
// before the first run gets the default attribute.
void PaintStored(Canvas& canvas, int row, const StoredLine& line) {
  Attr attr;
  int col = 0;
  std::size_t at = 0;
  for (std::size_t run = 0; run <= line.runs.size(); ++run) {
    std::size_t end = run < line.runs.size() ? line.runs[run].offset : line.text.size();
    if (end > at)
      col += canvas.Put(row, col, std::string_view(line.text).substr(at, end - at), attr);
    if (run < line.runs.size()) attr = line.runs[run].attr;
    // The position never steps back, so a run whose offset lies before it changes the attribute
    // but draws no text twice.
    at = std::max(at, end);
  }
}

void PaintScreenRow(Canvas& canvas, int row, const RemoteScreen& screen, int screen_row) {
  // The remote's screen and the canvas can differ in width; the narrower one sets the limit.
  for (int c = 0; c < std::min(screen.cols(), canvas.cols()); ++c) {
    ScreenCell cell = screen.Cell(screen_row, c);
    if (cell.width == 0) continue;
    canvas.Put(row, c, cell.text, CanvasAttr(cell), cell.width);
  }
}

}  // namespace

int Terminal::RemoteRows() const { return screen_->rows(); }

// Worked out from the screen's width at each call, so a hex row's number means something only for
// the present width.
int Terminal::HexBytesPerRow() const { return HexDump::BytesPerRow(screen_->cols()); }

LineRange Terminal::ViewRange() const {
  if (hex_view_) {
    int per_row = HexBytesPerRow();
    std::int64_t first = hex_.first_row(per_row);
    // At least one row long, even before the first byte has arrived.
    return {first, std::max(first + 1, hex_.end_row(per_row))};
  }
  const Scrollback& kept = screen_->scrollback();
  return {kept.first(), kept.end() + screen_->rows()};
}

void Terminal::Paint(Canvas& canvas) {
  // The canvas's last row is kept for the status line.
  int rows = std::min(RemoteRows(), canvas.rows() - 1);
  // A view decides its own top row; the hex view without one follows the end of the dump, and
  // otherwise the live screen is drawn with its cursor.
  if (view_.active())
    PaintView(canvas, rows);
  else if (hex_view_)
    PaintHexRows(canvas, ViewRange().end - rows, rows);
  else
    PaintLive(canvas, rows);
  // Drawn after the rows so that it covers them, but short of the status line.
  if (help_.open())
    help_.Paint(canvas, {0, 0, std::max(0, canvas.rows() - 1), canvas.cols()}, tty_.theme());

  Attr bar;
  bar.flags = Attr::kReverse;
  int last = canvas.rows() - 1;
  canvas.Fill({last, 0, 1, canvas.cols()}, bar);
  std::vector<StatusPart> parts = StatusParts();
  // Done before FitStatus, which has to fit the text as it will show.
  for (StatusPart& part : parts) part.text = Printable(part.text);  // names come from outside
  canvas.Put(last, 1, FitStatus(parts, canvas.cols() - 1), bar, canvas.cols() - 1);
}

void Terminal::PaintLive(Canvas& canvas, int rows) {
  for (int r = 0; r < rows; ++r) PaintScreenRow(canvas, r, *screen_, r);
  int crow, ccol;
  screen_->CursorPos(&crow, &ccol);
  // A canvas shorter than the remote's screen can cut off the cursor's row; no cursor is set then.
  if (crow < rows) canvas.SetCursor(crow, ccol);
}

void Terminal::PaintView(Canvas& canvas, int rows) {
  LineRange range = ViewRange();
  std::int64_t top = view_.Top(range, rows);
  if (hex_view_) return PaintHexRows(canvas, top, rows);
  const Scrollback& kept = screen_->scrollback();
  for (int r = 0; r < rows; ++r) {
    // Line n is in the scrollback below kept.end() and on the live screen from there on; rows past
    // both are left as they are.
    std::int64_t n = top + r;
    if (n < kept.end())
      PaintStored(canvas, r, kept.at(n));
    else if (n - kept.end() < screen_->rows())
      PaintScreenRow(canvas, r, *screen_, static_cast<int>(n - kept.end()));
  }
}

void Terminal::PaintHexRows(Canvas& canvas, std::int64_t top, int rows) {
  if (hex_.total() == 0) {
    canvas.Put(0, 0, "hex view: nothing has arrived yet", {});
    return;
  }
  int per_row = HexBytesPerRow();
  LineRange range = ViewRange();
  // Paint asks for end - rows, which falls before the dump while it is short: 5 rows in a window
  // of 24 give -19, raised here to the first row.
  top = std::max(top, range.first);
  for (int r = 0; r < rows && top + r < range.end; ++r)
    canvas.Put(r, 0, hex_.Row(top + r, per_row), {});
}

std::vector<StatusPart> Terminal::StatusParts() const {
  int escape = escape_.escape();
  // The order of these tests is the order of precedence; each one that applies returns at once.
  if (escape_.armed()) return commands_.Hint(escape, InDialog());
  if (!message_.empty() && Clock::now() < message_until_) return message_;
  Session& session = host_.session;
  if (uploading_ && session.transfer_shown() && InDialog() == false) return TransferStatus();
  if (uploading_ && session.stream_opened()) {
    UploadFigures f;
    f.done = session.bytes_sent();
    f.total = session.stream().file_bytes;
    // The time is filled in only once the upload's start has been noted.
    if (upload_start_)
      f.seconds = std::chrono::duration<double>(Clock::now() - *upload_start_).count();
    f.name = LinuxName(session.opened_name());
    f.stopped = upload_stopped_;
    return UploadStatus(f);
  }
  KeyboardOwner owner = WhoHasTheKeyboard(host_.windows.frame());
  if (owner != KeyboardOwner::kTerminal) return DialogKeyHint(owner, escape);
  if (help_.open()) return help_.Status();
  if (view_.active())
    return view_.Status(ViewRange(), RemoteRows(), hex_view_ ? "hex rows" : "scrollback");
  return NormalStatus();
}

// The host's transfer window, as the status line shows it: what moves, how far, how well.
std::vector<StatusPart> Terminal::TransferStatus() const {
  const PIP_XFER& x = host_.session.last_transfer();
  // Below 10240 the count is in bytes, from there in whole KiB, rounded down: 10239 gives "10239
  // B", 10240 gives "10 KiB".
  auto kib = [](ULONG n) {
    return n < 10240 ? std::to_string(n) + " B" : std::to_string(n / 1024) + " KiB";
  };
  std::vector<StatusPart> parts;
  std::string head = std::string(x.ulDirection == PIP_XFER_RECEIVE ? "receiving" : "sending");
  if (x.szProtocol[0] != '\0') head = Printable(x.szProtocol) + " " + head;
  parts.push_back({head, 0, false, ""});
  if (x.szFile[0] != '\0') {
    std::string file = Printable(x.szFile);
    if (x.ulFiles > 1)
      file += " (" + std::to_string(x.ulFile) + " of " + std::to_string(x.ulFiles) + ")";
    parts.push_back(PathPart(file, 1, " "));
  }
  std::string count = kib(x.ulBytes) + (x.ulTotal > 0 ? " of " + kib(x.ulTotal) : "");
  // The ull makes the product 64 bits wide: 50,000,000 of 200,000,000 bytes passes through
  // 5,000,000,000, more than 32 bits hold, and comes out as 25%.
  if (x.ulTotal > 0) count += " (" + std::to_string(x.ulBytes * 100ull / x.ulTotal) + "%)";
  parts.push_back({count, 0, false, "  "});
  if (upload_start_) {
    const double s = std::chrono::duration<double>(Clock::now() - *upload_start_).count();
    // No rate in the first half second, nor before a byte has moved; that also keeps both
    // divisions below from dividing by zero.
    if (s > 0.5 && x.ulBytes > 0) {
      const double rate = x.ulBytes / s;
      parts.push_back({kib(static_cast<ULONG>(rate)) + "/s", 2, false, "  "});
      // The counts are unsigned, so the time left is worked out only while some is left. With
      // 300,000 of 1,000,000 bytes after 10 s the rate is 30,000 a second, shown as "29 KiB/s",
      // and 700,000 / 30,000 = 23.3 is rounded to "23 s left".
      if (x.ulTotal > x.ulBytes)
        parts.push_back(
            {std::to_string(static_cast<long>((x.ulTotal - x.ulBytes) / rate + 0.5)) + " s left", 2,
             false, "  "});
    }
  }
  parts.push_back({std::to_string(x.ulBlocks) + " blocks, " + std::to_string(x.ulRetries) +
                       " retries, " + std::to_string(x.ulErrors) + " errors",
                   3, false, "  "});
  if (x.szStatus[0] != '\0') parts.push_back(WordsPart(Printable(x.szStatus), 4, "  "));
  parts.push_back({"Esc cancels", 0, false, " | "});
  return parts;
}

std::vector<StatusPart> Terminal::NormalStatus() const {
  std::string escape = EscapeKeyName(escape_.escape());
  std::vector<StatusPart> parts = LineStatus();
  // With no line open the modes are left out and only LineStatus's parts show.
  if (!line_open()) return parts;
  if (local_echo_) parts.push_back({"echo", 1, false, " | "});
  if (hex_view_) parts.push_back({"hex view", 1, false, " | "});
  if (log_->is_open()) parts.push_back(PathPart("log: " + log_->path(), 1, " | "));
  parts.push_back({plugins_.Current().protocol_name(), 3, false, " | "});
  if (share_ != nullptr) {
    const std::size_t n = share_->client_count();
    parts.push_back(
        {"share " + std::to_string(n) + (n == 1 ? " client" : " clients"), 2, false, " | "});
  }
  // Transfers the remote asks for start by themselves unless --no-auto turned that off.
  if (!host_.options.auto_transfer) parts.push_back({"no auto", 2, false, " | "});
  parts.push_back({escape + " ? help", 1, false, " | "});
  return parts;
}

// The new message replaces the last one whatever time that had left. Nothing clears it when its
// time is up: StatusParts compares the clock at each paint and passes over it.
void Terminal::Status(std::vector<StatusPart> parts, int seconds) {
  message_ = std::move(parts);
  message_until_ = Clock::now() + std::chrono::seconds(seconds);
  tty_.Invalidate();
}

void Terminal::Status(std::string text, int seconds) {
  Status(std::vector<StatusPart>{WordsPart(std::move(text), 0, "")}, seconds);
}

void Terminal::Status(std::string text, std::string hint, int seconds) {
  Status(
      std::vector<StatusPart>{WordsPart(std::move(text), 0, ""), {std::move(hint), 0, false, "; "}},
      seconds);
}

}  // namespace mirravane
