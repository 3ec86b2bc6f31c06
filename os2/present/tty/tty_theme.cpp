// tty_theme.cpp - the two themes and colour folding.
//
// Folding maps 256-colour indexes through the standard xterm palette (16 system colours, a
// 6x6x6 cube, 24 greys) to the nearest basic colour, so a remote's colours survive on an
// 8- or 16-colour terminal instead of turning into garbage pairs.
#include "tty_theme.h"

#include <array>

namespace os2::tty {
namespace {

constexpr BoxChars kUnicodeBox{U'┌', U'┐', U'└', U'┘', U'─', U'│'};
constexpr BoxChars kAsciiBox{U'+', U'+', U'+', U'+', U'-', U'|'};

// Positions in kBasic, all below 8, so FoldColour passes them unchanged on any colour terminal.
constexpr std::int16_t kBlack = 0, kBlue = 4, kCyan = 6, kWhite = 7;

struct Rgb {
  int r, g, b;
};

// The order matters: Nearest returns the position as the colour number.
constexpr std::array<Rgb, 8> kBasic{{{0, 0, 0},
                                     {205, 0, 0},
                                     {0, 205, 0},
                                     {205, 205, 0},
                                     {0, 0, 238},
                                     {205, 0, 205},
                                     {0, 205, 205},
                                     {229, 229, 229}}};

// Compares squared distances, which order the same as real ones. On a tie the lower index wins, as
// only a strictly smaller distance replaces the best.
int Nearest(Rgb c) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 8; ++i) {
    long dr = c.r - kBasic[i].r, dg = c.g - kBasic[i].g, db = c.b - kBasic[i].b;
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// Expects 16 to 255; the system colours are handled before the call. Greys run from 8 (232) to 238
// (255). For 208, i is 192, giving levels 5, 2, 0 and so (255, 135, 0), which Nearest folds to 3.
Rgb XtermColour(int index) {
  if (index >= 232) {
    int v = 8 + (index - 232) * 10;
    return {v, v, v};
  }
  int i = index - 16;
  // Cube steps are uneven: 0, then 95, 135, 175, 215, 255.
  auto level = [](int n) { return n == 0 ? 0 : 55 + n * 40; };
  return {level(i / 36), level((i / 6) % 6), level(i % 6)};
}

}  // namespace

// The character set only picks the box characters; the colours are the same either way.
Theme Theme::Colour(bool unicode) {
  Theme t;
  t.colour = true;
  t.box = unicode ? kUnicodeBox : kAsciiBox;
  t.screen = {};
  t.dialog = {kBlack, kWhite, 0};
  t.title = {kBlack, kWhite, 0};
  t.title_active = {kWhite, kBlue, Attr::kBold};
  t.button = {kBlack, kWhite, 0};
  t.focus = {kWhite, kBlue, Attr::kBold};
  t.entry = {kBlack, kCyan, 0};
  t.selection = {kWhite, kBlue, 0};
  t.highlight = {kWhite, kBlue, Attr::kBold};
  t.disabled = {kBlack, kWhite, Attr::kDim};
  return t;
}

// With -1 for both colours PutCell allocates no pair, so attributes alone tell the parts apart.
// Parts not set here keep Theme's defaults.
Theme Theme::Mono(bool unicode) {
  Theme t;
  t.colour = false;
  t.box = unicode ? kUnicodeBox : kAsciiBox;
  t.title_active = {-1, -1, Attr::kReverse};
  t.title = {-1, -1, Attr::kBold};
  t.focus = {-1, -1, Attr::kReverse};
  t.entry = {-1, -1, Attr::kUnderline};
  t.selection = {-1, -1, Attr::kReverse};
  t.highlight = {-1, -1, Attr::kReverse};
  t.disabled = {-1, -1, Attr::kDim};
  return t;
}

// Takes 0xRRGGBB and ignores higher bits; 0x0000FF gives 4.
int NearestBasicColour(ULONG rgb) {
  return Nearest({static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF)});
}

// The flag asks the caller for brightness by other means. On 8 colours 9 becomes {1, true}; on 16
// it stays {9, false}. An index out of range, or fewer than 8 colours, gives -1, the default
// colour.
std::pair<int, bool> FoldColour(int index, int colours) {
  if (index < 0 || index > 255 || colours < 8) return {-1, false};
  if (index < colours) return {index, false};
  if (index < 16) return {index - 8, true};  // a bright colour on an 8-colour terminal
  int basic = Nearest(XtermColour(index));
  return {basic, false};
}

}  // namespace os2::tty
