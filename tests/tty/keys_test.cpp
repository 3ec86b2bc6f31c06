// keys_test.cpp - terminal keys to input events, without a terminal.
//
// Tables of what the terminal library reports (characters, KEY_* codes, named modified keys,
// mouse reports) and the events the window system gets for them.
#include "tty_keys.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include "tty_fixture.h"

namespace tty_test {
namespace {

using os2::present::InputEvent;
using os2::tty::DecodeContext;
using os2::tty::DecodeKeys;
using os2::tty::RawKey;

// One expected key event. All three fields are compared for equality, so a modifier too many fails
// just as a missing one does.
struct Expect {
  USHORT vk;
  USHORT ch;
  ULONG modifiers;
};

// Decodes `keys` as a single batch, which matters for Esc: it joins only with a key that follows
// in the same call. The context stands in for the screen, so clicks and resizes have fixed,
// predictable results.
std::vector<InputEvent> Decode(std::vector<RawKey> keys, std::uint8_t backspace = 0x7F) {
  DecodeContext context;
  context.click = [](int row, int col) {
    // The middle of an 8 x 16 pel cell on a screen 400 pels high. Rows count from the top but y
    // counts from the bottom, hence the subtraction: row 2, column 3 gives x = 3 * 8 + 4 = 28 and
    // y = 399 - 32 - 8 = 359.
    return InputEvent::Click(col * 8 + 4, 399 - row * 16 - 8);
  };
  context.resized = [] { return os2::present::Size{800, 480}; };
  context.backspace = backspace;
  std::vector<InputEvent> out;
  DecodeKeys(keys, context, &out);
  return out;
}

// Pairs that look alike must stay apart: Enter is VK_NEWLINE but keypad Enter is VK_ENTER, and
// '\n' is Ctrl-J, not Enter. Control characters without a key of their own keep their byte in `ch`
// with KC_CTRL and no virtual key. In the named keys the final digit less one is a sum of Shift 1,
// Alt 2 and Ctrl 4, so kEND6 is 5, Ctrl with Shift.
TEST(TtyKeysTest, TableOfSingleKeys) {
  struct Case {
    const char* name;
    RawKey key;
    Expect want;
  } cases[] = {
      {"letter", RawKey::Char('a'), {0, 'a', 0}},
      {"tab", RawKey::Char('\t'), {VK_TAB, '\t', 0}},
      {"shift-tab", RawKey::Code(KEY_BTAB), {VK_BACKTAB, 0, KC_SHIFT}},
      {"enter", RawKey::Char('\r'), {VK_NEWLINE, '\r', 0}},
      {"keypad enter", RawKey::Code(KEY_ENTER), {VK_ENTER, '\r', 0}},
      {"space", RawKey::Char(' '), {VK_SPACE, ' ', 0}},
      {"backspace as DEL", RawKey::Char(0x7F), {VK_BACKSPACE, 0x7F, 0}},
      {"backspace as BS", RawKey::Char(0x08), {VK_BACKSPACE, 0x08, 0}},
      {"backspace key", RawKey::Code(KEY_BACKSPACE), {VK_BACKSPACE, 0x7F, 0}},
      {"delete", RawKey::Code(KEY_DC), {VK_DELETE, 0, 0}},
      {"insert", RawKey::Code(KEY_IC), {VK_INSERT, 0, 0}},
      {"up", RawKey::Code(KEY_UP), {VK_UP, 0, 0}},
      {"down", RawKey::Code(KEY_DOWN), {VK_DOWN, 0, 0}},
      {"left", RawKey::Code(KEY_LEFT), {VK_LEFT, 0, 0}},
      {"right", RawKey::Code(KEY_RIGHT), {VK_RIGHT, 0, 0}},
      {"home", RawKey::Code(KEY_HOME), {VK_HOME, 0, 0}},
      {"end", RawKey::Code(KEY_END), {VK_END, 0, 0}},
      {"page up", RawKey::Code(KEY_PPAGE), {VK_PAGEUP, 0, 0}},
      {"page down", RawKey::Code(KEY_NPAGE), {VK_PAGEDOWN, 0, 0}},
      {"keypad home", RawKey::Code(KEY_A1), {VK_HOME, 0, 0}},
      {"shift-left", RawKey::Code(KEY_SLEFT), {VK_LEFT, 0, KC_SHIFT}},
      {"shift-end", RawKey::Code(KEY_SEND), {VK_END, 0, KC_SHIFT}},
      {"shift-up", RawKey::Code(KEY_SR), {VK_UP, 0, KC_SHIFT}},
      {"ctrl-left by name", RawKey::Code(KEY_MAX + 7, "kLFT5"), {VK_LEFT, 0, KC_CTRL}},
      {"ctrl-shift-end by name",
       RawKey::Code(KEY_MAX + 8, "kEND6"),
       {VK_END, 0, KC_CTRL | KC_SHIFT}},
      {"alt-delete by name", RawKey::Code(KEY_MAX + 9, "kDC3"), {VK_DELETE, 0, KC_ALT}},
      {"ctrl-a", RawKey::Char(0x01), {0, 0x01, KC_CTRL}},
      {"ctrl-c", RawKey::Char(0x03), {0, 0x03, KC_CTRL}},
      {"ctrl-s", RawKey::Char(0x13), {0, 0x13, KC_CTRL}},
      {"ctrl-q", RawKey::Char(0x11), {0, 0x11, KC_CTRL}},
      {"ctrl-z", RawKey::Char(0x1A), {0, 0x1A, KC_CTRL}},
      {"ctrl-j", RawKey::Char('\n'), {0, '\n', KC_CTRL}},
      {"ctrl-backslash", RawKey::Char(0x1C), {0, 0x1C, KC_CTRL}},
      {"ctrl-space", RawKey::Char(0), {VK_SPACE, 0, KC_CTRL}},
      {"lone esc", RawKey::Char(0x1B), {VK_ESC, 0x1B, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto events = Decode({c.key});
    // Must stop the case here, since the checks below read events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::Type::kKey);
    EXPECT_EQ(events[0].vk, c.want.vk);
    EXPECT_EQ(events[0].ch, c.want.ch);
    EXPECT_EQ(events[0].modifiers, c.want.modifiers);
  }
}

// Such keys must give no event at all, not one with empty fields. A known name is not enough:
// kLFT5 decodes in the table above, while kLFT9 has a modifier digit that is not accepted.
TEST(TtyKeysTest, KeysWithoutAVirtualKeyAreDropped) {
  for (RawKey k : {RawKey::Code(KEY_F(1)), RawKey::Code(KEY_B2), RawKey::Code(KEY_MAX + 3, "kxIN"),
                   RawKey::Code(KEY_MAX + 4, "kLFT9"), RawKey::Char(0x85), RawKey::Code(0)}) {
    SCOPED_TRACE(k.code);
    EXPECT_TRUE(Decode({k}).empty());
  }
}

// KEY_BACKSPACE is a code without a byte, so `ch` comes from the context: 0x08 here, 0x7F by
// default. A backspace that arrives as a character keeps its own byte, as the 0x08 row of the
// table shows under the default.
TEST(TtyKeysTest, TheTerminalsBackspaceByteIsKept) {
  auto events = Decode({RawKey::Code(KEY_BACKSPACE)}, 0x08);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].vk, VK_BACKSPACE);
  EXPECT_EQ(events[0].ch, 0x08);
}

// There is one event per UTF-8 byte, not per character: ü gives two and 日 three, five in all, in
// byte order.
TEST(TtyKeysTest, UnicodeCharactersArriveAsTheirUtf8Bytes) {
  auto events = Decode({RawKey::Char(U'ü'), RawKey::Char(U'日')});
  std::vector<USHORT> bytes;
  for (const auto& e : events) {
    EXPECT_EQ(e.vk, 0);
    EXPECT_EQ(e.modifiers, 0u);
    bytes.push_back(e.ch);
  }
  EXPECT_EQ(bytes, (std::vector<USHORT>{0xC3, 0xBC, 0xE6, 0x97, 0xA5}));
}

// An Esc is swallowed and adds KC_ALT to the key after it, on every byte of that key, as both
// events of alt-ü show. With two in a row the first stands as Esc and the second is the prefix.
// With no key after it, at the end or before a resize, it stays an Esc.
TEST(TtyKeysTest, EscPrefixMeansAltWithinOneBatch) {
  struct Case {
    const char* name;
    std::vector<RawKey> keys;
    std::vector<Expect> want;
  } cases[] = {
      {"alt-x", {RawKey::Char(0x1B), RawKey::Char('x')}, {{0, 'x', KC_ALT}}},
      {"alt-left", {RawKey::Char(0x1B), RawKey::Code(KEY_LEFT)}, {{VK_LEFT, 0, KC_ALT}}},
      {"alt-ü", {RawKey::Char(0x1B), RawKey::Char(U'ü')}, {{0, 0xC3, KC_ALT}, {0, 0xBC, KC_ALT}}},
      {"esc esc x",
       {RawKey::Char(0x1B), RawKey::Char(0x1B), RawKey::Char('x')},
       {{VK_ESC, 0x1B, 0}, {0, 'x', KC_ALT}}},
      {"esc at the end", {RawKey::Char('a'), RawKey::Char(0x1B)}, {{0, 'a', 0}, {VK_ESC, 0x1B, 0}}},
      {"esc then resize", {RawKey::Char(0x1B), RawKey::Resize()}, {{VK_ESC, 0x1B, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto events = Decode(c.keys);
    // A resize may add an event of its own, so only key events are kept to line up with `want`.
    std::vector<InputEvent> keys;
    for (const auto& e : events)
      if (e.type == InputEvent::Type::kKey) keys.push_back(e);
    // The loop indexes both vectors by the same `i`, so unequal sizes must end the test first.
    ASSERT_EQ(keys.size(), c.want.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].vk, c.want[i].vk) << i;
      EXPECT_EQ(keys[i].ch, c.want[i].ch) << i;
      EXPECT_EQ(keys[i].modifiers, c.want[i].modifiers) << i;
    }
  }
}

TEST(TtyKeysTest, MousePressesClickAndResizesReportTheNewSize) {
  auto events = Decode({RawKey::Mouse(2, 3, true), RawKey::Mouse(2, 3, false), RawKey::Resize()});
  // Three inputs give two events: the press makes the click and the release adds nothing.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, InputEvent::Type::kClick);
  EXPECT_EQ(events[0].x, 28);
  EXPECT_EQ(events[0].y, 399 - 40);
  EXPECT_EQ(events[1].type, InputEvent::Type::kResize);
  // The resize key carries no size; these numbers are what context.resized returned.
  EXPECT_EQ(events[1].cx, 800);
  EXPECT_EQ(events[1].cy, 480);
}

}  // namespace
}  // namespace tty_test
