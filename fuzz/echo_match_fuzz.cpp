// echo_match_fuzz.cpp - the line upload's echo matcher and prompt watch on arbitrary sent
// lines and received streams, in arbitrary splits.
//
// A small copy of the upload's loop drives the matcher: it sends while fewer than W characters
// are unanswered, holds each line end as a barrier (its answer and, with prompt waiting, the
// prompt) and feeds the prompt watch as the upload does. The input picks the lines, W, verify,
// the prompt and what the device does: either an arbitrary stream, or a faithful device that
// echoes every character as sent, a line end as CR LF, CR, LF or LF CR, and prints its own
// reply and prompt (Python's way, after the newline, or Forth's, before it), with the order of
// sending and arrival chosen byte by byte. Expected: the matcher never answers more than was
// sent nor holds more than W and a line end, classifies only as its rules allow, and a faithful
// device always verifies: no difference, and every character answered at the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "echo_match.h"
#include "fuzz_check.h"

namespace {

const char* const kNewlines[] = {"\r\n", "\r", "\n", "\n\r"};

// Bytes a line, a reply or a prompt may hold: no CR or LF (a line has none once read), no
// other control but the tab (the device's control sequences and backspaces are a line
// editor's, never an echo), and for a prompt also no '|' or '\' (which the prompt field gives
// a meaning).
std::string Filtered(std::string s, bool prompt) {
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) continue;
    if (!(prompt && (c == '|' || c == '\\'))) out += c;
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes as C escapes, for the account of a run that broke a property.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  return out;
}

struct Run {
  // Chosen by the input.
  std::vector<std::string> lines;
  std::vector<std::string> replies;  // one per line
  std::vector<bool> indent;          // the device indents the line after this one
  std::string prompt;
  std::string newline;
  ULONG window = 1;
  bool verify = true;
  bool prompt_wait = false;
  bool forth = false;    // reply and prompt before the newline
  bool faithful = true;  // else the received bytes come from the input

  // The upload's state.
  ECHO_MATCH m;
  PROMPT_WATCH w;
  std::size_t line = 0, column = 0;  // the next character to send
  bool barrier = false;              // a line end sent, its barrier not yet over
  std::deque<char> out;              // what the device has sent and the upload not yet read
  bool mismatch = false;
  std::string log;  // what happened, in order: "s" sent, "e" a line end, "rXK" received X as K

  // What was tried, printed before a broken property aborts the run.
  void Tell() const {
    std::fprintf(stderr, "verify %d, prompt waiting %d, %s, W %u, newline \"%s\", prompt \"%s\"\n",
                 verify, prompt_wait, forth ? "Forth" : "Python", static_cast<unsigned>(window),
                 Escaped(newline).c_str(), Escaped(prompt).c_str());
    for (std::size_t i = 0; i < lines.size(); ++i)
      std::fprintf(stderr, "line \"%s\", reply \"%s\"%s\n", Escaped(lines[i]).c_str(),
                   Escaped(replies[i]).c_str(), indent[i] ? ", indented after" : "");
    std::fprintf(stderr, "%s\n", log.c_str());
  }
  void Check(bool ok, const char* what) const {
    if (!ok) Tell();
    FUZZ_CHECK(ok, what);
  }

  bool Done() const { return line >= lines.size() && !barrier; }

  // The next line's first character, '\r' (a line end) for an empty next line, -1 for none.
  int NextFirst() const {
    if (line + 1 >= lines.size()) return -1;
    const std::string& next = lines[line + 1];
    return next.empty() ? '\r' : static_cast<unsigned char>(next[0]);
  }

  // The device's reply and prompt after a line, made faithful. With prompt waiting the prompt
  // must come first at their very end. Without it, Python's way, the next character may go out
  // before they arrive, so nothing in them may look like its echo but the last byte of a
  // prompt the matcher knows.
  std::string OwnBytes() const {
    const std::string& reply = replies[line];
    if (prompt_wait) return (reply + prompt).find(prompt) == reply.size() ? reply + prompt : prompt;
    int first = NextFirst();
    if (forth || first < 0) return reply + prompt;
    std::string kept;
    for (char c : reply)
      if (static_cast<unsigned char>(c) != first) kept += c;
    // The matcher knows a prompt of two bytes or more by its end; a shorter one is a byte like
    // any other.
    std::size_t at = prompt.find(static_cast<char>(first));
    bool prompt_fits = at == std::string::npos || (prompt.size() >= 2 && at == prompt.size() - 1);
    return prompt_fits ? kept + prompt : kept;
  }

  void Receive(char c) {
    ULONG before = m.count;
    const ECHO_ITEM* po = EchoOldest(&m);
    bool line_end_waiting = false;
    for (ULONG i = 0; i < m.count; ++i)
      if (m.pending[(m.first + i) % ECHO_MAX_PENDING].line_end) line_end_waiting = true;
    bool oldest_is_line_end = po != nullptr && po->line_end;
    ULONG kind = EchoReceived(&m, static_cast<BYTE>(c));
    FUZZ_CHECK(kind >= ECHO_ANSWER && kind <= ECHO_LINE_END_TAIL, "a known kind");
    log += " r" + Escaped(std::string(1, c)) + "?ALOMT"[kind];
    FUZZ_CHECK(m.answered <= m.sent, "never more answered than sent");
    switch (kind) {
      case ECHO_ANSWER:
        FUZZ_CHECK(before > 0 && m.count == before - 1, "an answer takes the oldest");
        FUZZ_CHECK(!oldest_is_line_end, "a line end is answered only by a newline");
        break;
      case ECHO_LINE_END:
        FUZZ_CHECK(line_end_waiting && m.count < before, "a line end was waiting");
        FUZZ_CHECK(c == '\r' || c == '\n', "only a newline answers a line end");
        break;
      case ECHO_OWN:
        // It may give back echoes that turned out to be the start of the device's prompt.
        FUZZ_CHECK(m.count >= before, "the device's own bytes answer nothing");
        break;
      case ECHO_MISMATCH:
        FUZZ_CHECK(verify && before > 0 && m.count == before, "a difference answers nothing");
        mismatch = true;
        break;
      case ECHO_LINE_END_TAIL:
        FUZZ_CHECK(m.count == before, "the rest of a CR LF answers nothing");
        FUZZ_CHECK(c == '\r' || c == '\n', "only a newline completes a CR LF");
        break;
    }
    if (kind != ECHO_ANSWER) PromptFeed(&w, static_cast<BYTE>(c));
  }

  // Ends the barrier when it may; TRUE when sending may go on.
  bool Release() {
    if (!barrier) return true;
    if (m.count > 0 || (prompt_wait && !w.seen)) return false;
    if (prompt_wait) EchoAfterPrompt(&m);
    log += " |";
    PromptDisarm(&w);
    barrier = false;
    ++line;
    column = 0;
    return true;
  }

  // Sends the next character or line end if the upload may; FALSE when it must wait.
  bool Send() {
    if (!Release() || Done() || m.count >= window) return false;
    const std::string& text = lines[line];
    if (column < text.size()) {
      char c = text[column++];
      FUZZ_CHECK(EchoSent(&m, static_cast<BYTE>(c), FALSE, line + 1, column), "room");
      log += " s" + Escaped(std::string(1, c));
      if (faithful) out.push_back(c);
      return true;
    }
    if (prompt_wait) PromptArm(&w);
    FUZZ_CHECK(EchoSent(&m, '\r', TRUE, line + 1, column + 1), "room for a line end");
    log += " e";
    barrier = true;
    if (faithful) {
      std::string own = OwnBytes();
      // A Forth begins what it says before its newline with a blank (" ok"): anything else
      // right after the line's echo would be a wrong echo of the line end.
      if (forth && !own.empty() && !IsBlank(own[0])) own = " " + own;
      std::string bytes = forth ? own + newline : newline + own;
      // Python's indentation after its prompt, where the next line does not start with one.
      int first = NextFirst();
      if (prompt_wait && !forth && first >= 0 && !IsBlank(static_cast<char>(first)) && indent[line])
        bytes += "    ";
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Run r;
  r.faithful = in.ConsumeIntegralInRange<int>(0, 3) != 0;
  r.verify = in.ConsumeBool();
  r.prompt_wait = in.ConsumeBool();
  r.forth = in.ConsumeBool();
  r.window = in.ConsumeIntegralInRange<ULONG>(1, 8);
  r.newline = kNewlines[in.ConsumeIntegralInRange<int>(0, 3)];
  r.prompt = Filtered(in.ConsumeRandomLengthString(6), true);
  if (r.prompt_wait && r.prompt.empty()) r.prompt = ">";
  std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < count; ++i) {
    r.lines.push_back(Filtered(in.ConsumeRandomLengthString(12), false));
    r.replies.push_back(Filtered(in.ConsumeRandomLengthString(6), false));
    r.indent.push_back(in.ConsumeBool());
  }
  // Where a line or a reply holds bytes of the prompt (or the device's indentation does, for a
  // prompt with blanks), the device's bytes can look like its prompt: a line that begins with
  // the prompt, a reply that ends like its beginning. The matcher's choice is then a guess,
  // which the upload bounds by the wait's time limit, and the unit tests pin the cases that
  // matter (a router prompt before a line that begins like it). A faithful device is given
  // none of them; the arbitrary streams still try every byte.
  if (r.faithful && r.prompt.size() >= 2) {
    auto in_prompt = [&](char c) { return r.prompt.find(c) != std::string::npos; };
    for (std::string& line : r.lines) std::erase_if(line, in_prompt);
    for (std::string& reply : r.replies) std::erase_if(reply, in_prompt);
  }
  // Indentation that comes late is a prompt's blank to a watch armed meanwhile.
  if (r.faithful && r.prompt.find(' ') != std::string::npos)
    for (std::size_t i = 0; i < r.indent.size(); ++i) r.indent[i] = false;
  EchoStart(&r.m, r.verify, r.prompt.c_str());
  PromptStart(&r.w, r.prompt.c_str());

  // The order of sending and arrival, as the input says; then everything to its end.
  while (in.remaining_bytes() > 0 && !r.mismatch) {
    if (in.ConsumeBool()) {
      if (!r.Send() && !r.faithful) {
        EchoForget(&r.m);  // a wait ran out and the upload went on
        r.w.seen = TRUE;
      }
    } else if (r.faithful) {
      std::size_t k = in.ConsumeIntegralInRange<std::size_t>(1, 8);
      for (; k > 0 && !r.out.empty() && !r.mismatch; --k) {
        char c = r.out.front();
        r.out.pop_front();
        r.Receive(c);
      }
    } else {
      r.Receive(static_cast<char>(in.ConsumeIntegral<std::uint8_t>()));
    }
  }
  if (!r.faithful) return 0;
  r.Check(!r.mismatch, "a faithful echo verifies");
  for (;;) {
    if (r.Send()) continue;
    if (r.Done()) break;
    r.Check(!r.out.empty(), "a faithful echo never leaves the upload waiting");
    char c = r.out.front();
    r.out.pop_front();
    r.Receive(c);
    r.Check(!r.mismatch, "a faithful echo verifies");
  }
  r.Check(r.m.count == 0 && r.m.answered == r.m.sent, "every character answered");
  return 0;
}
