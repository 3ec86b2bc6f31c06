// usage.cpp - the --help text: every option, command and line form, in 80 columns.
//
// The commands come from their table (cli/commands.cpp); the rest is kept in step with the
// settings table (cli/settings.cpp), the terminal's command table
// (terminal/terminal_commands.cpp) and the man page (doc/mirravane.1); tests check that every
// option of the table and every command key is named here.
#include <algorithm>
#include <string_view>

#include "cli/cli.h"
#include "cli/commands.h"

namespace mirravane {

namespace {

// The Commands section, from the command table: each word and its arguments, then its help,
// continuation lines under the help's first.
std::string CommandLines() {
  // Help starts after 21 characters, both beside a command and on the lines below it, which leaves
  // 59 of the 80 columns. Nothing here wraps text, so a help string in the command table has to
  // break its own lines to fit. The type is std::size_t because std::max below needs both
  // arguments to be of one type.
  constexpr std::size_t kHelpColumn = 21;
  std::string text = "Commands:\n";
  for (const CommandSpec& c : Commands()) {
    // An entry without a name has no word to show, so it is passed over; the entries after it
    // still get their lines, in the table's order.
    if (c.name.empty()) continue;
    std::string first = "  " + std::string(c.name);
    if (!c.args.empty()) first += " " + std::string(c.args);
    // The + 1 keeps at least one space between command and help, however long the left part is. A
    // left part of 11 characters, such as "  send FILE", is padded to 21, and so is one of 20. One
    // of 25 becomes 26, so its help starts further right while its continuation lines stay at 21.
    // The new size is larger than the old one in each case, so resize never cuts text here.
    first.resize(std::max(first.size() + 1, kHelpColumn), ' ');
    std::string_view help = c.help;
    // lead makes the body run once even for an empty help, so such a command is still listed.
    // After that the loop goes on only while text is left: "one\ntwo" puts "one" beside the
    // command and "two" behind 21 spaces. A single line break at the end of a help adds no blank
    // line, because nothing is left after it.
    for (bool lead = true; lead || !help.empty(); lead = false) {
      std::size_t end = help.find('\n');
      text += (lead ? first : std::string(kHelpColumn, ' '));
      // On the last line end is npos, and substr then takes the whole rest, so that line needs no
      // case of its own.
      text += help.substr(0, end);
      text += '\n';
      // npos has to be tested before the addition: npos + 1 wraps to 0, substr(0) would return the
      // same text again and the loop would not end. When the break is the last character, end + 1
      // equals the size, which substr accepts and answers with an empty view.
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
  }
  return text;
}

}  // namespace

// Puts the generated command list between two fixed texts and returns the whole as a new string;
// printing it is left to the caller. The defaults named in the fixed texts (115200, 10000 lines,
// 30 seconds) are typed in by hand, so a default changed elsewhere has to be changed here too.
std::string UsageText() {
  // In a raw literal line breaks, indentation and backslashes reach the user as written, which is
  // why \r and \xHH need no escaping. A closing parenthesis directly followed by a double quote
  // would end the literal early. The first text ends with a blank line and the second begins with
  // a line break, so the command list, which ends its own last line, stands between blank lines.
  return R"(usage: mirravane [OPTIONS] [DEVICE|PROFILE] [COMMAND [ARGS]]

A serial terminal that types text files into devices and moves files both ways
(XMODEM, YMODEM, ZMODEM, Kermit) through its protocol plug-ins.
Without a command: a full-screen terminal on the line. Ctrl-A, then:
  s send a file, o options, h custom button, r receive, p plug-in, i info,
  e local echo, x hex view, l log on/off, [ scrollback (also Shift-PgUp,
  the wheel), b break, d DTR on/off, t RTS on/off, k pulse DTR (reset),
  c speed and framing, u faster, v slower, w send hex, n timestamps,
  f clear the screen, g run a script, ? help, q quit; Ctrl-A twice sends
  Ctrl-A itself.

Lines (DEVICE, or --line LINE):
  /dev/ttyUSB0       a serial device: any path, such as /dev/serial/by-id/NAME
  pty                a new pty; another program attaches to the name shown
  tcp:HOST:PORT      a raw TCP console server (tcp:[::1]:2323 for IPv6)
  telnet:HOST:PORT   a telnet console server (also telnet://HOST:PORT)
  rfc2217:HOST:PORT  a serial port on another machine: ser2net, RFC 2217; the
                     serial options and Ctrl-A c, b, d, t, k act on it there
  exec:COMMAND       a program on a pty as the remote side (exec-raw: raw pty)
  sim, sim:OPTIONS   the built-in echoing device (the default)
PROFILE is a [section] of ~/.config/mirravane/config, such as "mirravane pico".

)" + CommandLines() +
         R"(
Serial device:
  -b, --baud SPEED       speed in baud (default 115200)
  -d, --databits BITS    5, 6, 7 or 8 (default 8)
  -p, --parity PARITY    n, e, o, m or s (default n)
  -s, --stopbits BITS    1 or 2 (default 1)
  -f, --flow FLOW        none, rtscts or xonxoff; also n, h, x, hard, soft
      --serial SETTINGS  all in one: "115200 8N1", "115200,8N1", "9600 7E2 h"
      --dtr on|off       raise or drop DTR once the device is open
      --rts on|off       raise or drop RTS once the device is open
      --no-reconnect     quit when the device goes away (default: wait for it
                         to come back and open it again; telnet and rfc2217
                         servers too)
      --line LINE        the line, as DEVICE above
Terminal:
  -e, --escape KEY       the command key: C-a (default) .. C-z, also ^T, Ctrl-T
      --scrollback N     lines kept above the screen (default 10000)
      --log FILE         append everything received to FILE, byte for byte
      --log-timestamps   begin each line of the log with the time
      --imap LIST        maps of what arrives, before the screen, such as
                         lfcrlf,delbs: crlf crcrlf igncr lfcr lfcrlf ignlf bsdel
                         delbs, or none
      --omap LIST        the same maps for what is typed, before the line (Enter
                         sends CR; crlf or crcrlf makes it CR LF)
      --emap LIST        the same maps for the local echo (default delbs,crcrlf)
      --echo             show what is typed (local echo; Ctrl-A e toggles it)
      --timestamps MODE  the time before each line on the screen: off, wall,
                         start or delta (never in the log; Ctrl-A n cycles)
      --initstring TEXT  send TEXT once connected (escapes \r \n \t \e \xHH)
      --exit             quit once the init string is sent
      --exit-after MS    quit after MS ms with nothing sent, received or typed
      --clear-on-quit    leave no copy of the last screen on the terminal
Plug-ins and files:
      --pip PATH|NAME    load the plug-in at PATH (repeatable), or use the
                         one named NAME (module or protocol name), such as
                         --pip PIPLINE, --pip Line, --pip ASCII
      --set LABEL=VALUE  set the options dialog's field LABEL (repeatable):
                         setup stores it; send and the terminal use it for
                         this run only
      --upload-dir DIR   the folder the file dialog starts in
      --download-dir DIR
                         where received files land, under plain names, and
                         nowhere else (default: the working folder)
      --existing MODE    a received file whose name is taken: new (name.1, the
                         default), overwrite or skip
      --keep-partial     keep a file not received whole, as NAME.part
      --share SOCKET     offer the terminal's line to other programs: unix:PATH
                         (mode 0600) or tcp:PORT (127.0.0.1; tcp:ADDRESS:PORT
                         offers it, without a password, to that network)
      --no-auto          in the terminal, start no transfer the remote asks for
                         (a remote sz starts a receive, rz a send; default on)
      --binary           read files byte for byte: the CR of a CR LF is sent
                         too (CR CR on the line); without it CR LF reads as LF
      --script FILE      act as the person at the screen from FILE
      --wait SECONDS     send on a pty: how long to wait for a peer (default 30)
      --exec-wait MS     send: how long a program on exec: or pty may take to
                         read the last bytes (default 5000)
      --quiet            send: show neither progress nor the echo
Other:
      --list             list the serial ports, then exit
      --version          show the version and the plug-ins, then exit
  -h, --help             show this text
      --                 end of the options

Options override the profile, which overrides [default]. Exit status: 0 done,
1 failed (also a setup cancelled), 2 a wrong command line or configuration
file, 128+N ended by signal N (130 Ctrl-C). See mirravane(1).
Environment: MIRRAVANE_CONFIG, XDG_CONFIG_HOME, USER_INI (profile file),
MIRRAVANE_PLUGIN_DIR, MIRRAVANE_LOCK_DIR (lock files, default /var/lock),
OS2_DRIVES, LIBPATH, TERM; see ENVIRONMENT in mirravane(1).
)";
}

}  // namespace mirravane
