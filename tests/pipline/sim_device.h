// sim_device.h - a scripted slow device on the far side of the line, in simulated time.
//
// It takes the bytes it receives one at a time from a small input buffer (a byte that arrives
// while the buffer is full is lost, without a word, as on a real board), spends char_ms on
// each and line_ms on executing a line, echoes what it takes (a newline as newline_echo), and
// after each line prints its reply and its prompt. Scripted faults change or swallow the echo
// of chosen bytes. Time is whole milliseconds that only the test's host advances; the device
// does its work lazily, up to the time it is asked about, so it never runs ahead of the host.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace piplinetest {

struct DeviceSetup {
  bool echo = true;
  std::string newline_echo = "\r\n";  // what a CR (or an LF, see below) it takes is echoed as
  bool lf_is_newline = true;          // an LF executes a line as a CR does
  std::string banner;                 // printed from time 0
  std::vector<std::pair<int, std::string>> later;  // printed from these times on
  std::string chatter;  // printed over and over, a byte every chatter_ms, for ever
  int chatter_ms = 10;
  int ready_ms = 0;  // bytes that arrive before this time are lost: it is still starting
  std::map<char, std::string> answers;  // a byte it answers with this instead of its echo
  std::string reply;                    // printed after each line's newline, once executed
  std::string prompt;                   // printed after the reply
  int char_ms = 1;                      // taking one byte
  int line_ms = 0;                      // executing a line, before reply and prompt
  int reply_gap_ms = 0;                 // between the bytes of the reply: a device busy printing
  std::size_t buffer = 0;               // input buffer in bytes; 0: it never loses one
  std::map<std::size_t, char> change;   // the n-th byte taken (0-based) is echoed as this
  std::set<std::size_t> unechoed;       // the n-th byte taken is not echoed
  // Line editors and their kin, as recorded from real programs:
  bool upper = false;        // letters echoed in upper case
  bool redraw = false;       // each key redraws the line: backspaces to its start, the line
  std::size_t wrap_at = 0;   // a line wraps before this column: a blank and a CR, then the byte
  std::string continuation;  // after a line that opens a block (ends in ':') or goes on in one;
                             // an empty line ends the block and gets the prompt again
};

class SimDevice {
 public:
  explicit SimDevice(DeviceSetup setup = {});

  // A byte arrives from the line at time now.
  void Receive(std::uint8_t byte, std::int64_t now);
  // Does the device's work up to time now.
  void Advance(std::int64_t now);
  // The count of output bytes sent by time now and not yet taken.
  std::size_t Due(std::int64_t now);
  // Takes the oldest output byte sent by time now; -1 when none.
  int Take(std::int64_t now);
  // The time of the next output byte not taken yet, if any has been made.
  std::optional<std::int64_t> NextOutput() const;

  const std::string& taken() const { return taken_; }         // what it received, in order
  const std::string& output() const { return output_; }       // everything it sent, in order
  std::size_t lost() const { return lost_; }                  // bytes lost to a full buffer
  std::size_t read_by_host() const { return read_by_host_; }  // output taken from the line

 private:
  void Emit(std::int64_t at, const std::string& bytes, int gap_ms = 0);

  DeviceSetup setup_;
  std::vector<std::pair<std::int64_t, std::uint8_t>> input_;  // waiting in its buffer
  std::size_t input_head_ = 0;
  std::multimap<std::int64_t, std::uint8_t> pending_;  // output not yet taken, by time
  std::int64_t busy_until_ = 0;
  std::string taken_;
  std::string output_;
  std::size_t lost_ = 0;
  std::size_t read_by_host_ = 0;
  std::int64_t next_chatter_ = 0;
  std::size_t chatter_pos_ = 0;
  std::string line_;  // the line taken so far
  bool in_block_ = false;
};

}  // namespace piplinetest
