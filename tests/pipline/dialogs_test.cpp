// dialogs_test.cpp - the line upload's compiled dialog templates, read back from the built
// module, held to the rules a person and a script rely on: the whole dialog on an 80 x 24
// terminal, every control inside the frame and clear of the others, every text wide enough
// to be read in full, each label just before its field, radio groups that end where they
// should. None of these shows in the other tests, which read texts whatever their width.
#include <gtest/gtest.h>

#include <os2ext.h>

#include <set>
#include <string>
#include <vector>

#include "pipline.h"
#include "template_decoder.h"

namespace {

constexpr int kUnitsPerColumn = 4;  // 8 pels a cell, 2 pels a unit
constexpr int kUnitsPerRow = 8;     // 16 pels a cell

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = std::string(MIRRAVANE_PLUGIN_DIR) + "/pipline.so";
    char failed[260] = "";
    ASSERT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &hmod_), NO_ERROR) << failed;
  }
  void TearDown() override {
    if (hmod_ != 0) DosFreeModule(hmod_);
  }

  std::vector<rctest::DecodedItem> Items(ULONG id) {
    PVOID data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(DosGetResource(hmod_, RT_DIALOG, id, &data), NO_ERROR);
    EXPECT_EQ(DosQueryResourceSize(hmod_, RT_DIALOG, id, &size), NO_ERROR);
    if (data == nullptr) return {};
    rctest::DecodedTemplate t;
    std::string error;
    EXPECT_TRUE(
        rctest::TemplateReader(static_cast<const std::uint8_t*>(data), size).Decode(&t, &error))
        << error;
    return t.items;
  }

  HMODULE hmod_ = 0;
};

bool IsClass(const rctest::DecodedItem& item, std::uint16_t index, ULONG primary = ~0u) {
  return item.class_index == index &&
         (primary == ~0u || (item.style & BS_PRIMARYSTYLES) == primary);
}
bool IsRadio(const rctest::DecodedItem& item) { return IsClass(item, 3, BS_AUTORADIOBUTTON); }

// The cells a text needs in its control, as the terminal draws it: a static text as it is,
// a button within "[ ]", a check box or radio button after "[x] " or "(*) ".
int CellsNeeded(const rctest::DecodedItem& item) {
  int text = static_cast<int>(item.text.size());
  if (item.class_index == 5) return text;
  if (item.class_index == 3) return text + 4;
  return 0;
}

void ExpectLayoutRules(const std::vector<rctest::DecodedItem>& items) {
  ASSERT_GE(items.size(), 2u);
  const rctest::DecodedItem& frame = items[0];
  EXPECT_EQ(frame.class_index, 1);
  EXPECT_EQ(frame.children, items.size() - 1) << "every control is a child of the frame";
  EXPECT_LE(frame.cx, 80 * kUnitsPerColumn);
  EXPECT_LE(frame.cy, 24 * kUnitsPerRow);
  EXPECT_EQ(frame.style & WS_VISIBLE, 0u) << "shown by Center once placed";

  std::set<std::uint16_t> ids;
  for (std::size_t i = 1; i < items.size(); ++i) {
    const rctest::DecodedItem& a = items[i];
    SCOPED_TRACE("\"" + a.text + "\" (" + std::to_string(a.id) + ")");
    if (a.id != 0xFFFF) {
      EXPECT_TRUE(ids.insert(a.id).second) << "ids are unique";
    }
    // Inside the border, below the title bar.
    EXPECT_GE(a.x, kUnitsPerColumn);
    EXPECT_LE(a.x + a.cx, frame.cx - kUnitsPerColumn);
    EXPECT_GE(a.y, kUnitsPerRow);
    EXPECT_LE(a.y + a.cy, frame.cy - kUnitsPerRow);
    // On the grid, so each control has cells of its own.
    EXPECT_EQ(a.x % kUnitsPerColumn, 0);
    EXPECT_EQ(a.cx % kUnitsPerColumn, 0);
    EXPECT_EQ(a.y % kUnitsPerRow, 0);
    EXPECT_EQ(a.cy % kUnitsPerRow, 0);
    EXPECT_LE(CellsNeeded(a) * kUnitsPerColumn, a.cx) << "the text shows in full";
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      const rctest::DecodedItem& b = items[j];
      bool apart = a.x + a.cx <= b.x || b.x + b.cx <= a.x || a.y + a.cy <= b.y || b.y + b.cy <= a.y;
      EXPECT_TRUE(apart) << "overlaps \"" << b.text << "\"";
    }
    // A radio group starts with WS_GROUP, and whatever follows it starts a group of its own.
    if (IsRadio(a) && !IsRadio(items[i - 1])) {
      EXPECT_NE(a.style & WS_GROUP, 0u);
    }
    if (!IsRadio(a) && IsRadio(items[i - 1])) {
      EXPECT_NE(a.style & WS_GROUP, 0u);
    }
  }
}

// Each label and the id of the control that must come right after it.
struct Label {
  const char* text;
  std::uint16_t field;
};

void ExpectLabels(const std::vector<rctest::DecodedItem>& items, const std::vector<Label>& want) {
  for (const Label& label : want) {
    SCOPED_TRACE(label.text);
    std::size_t at = 0;
    while (at < items.size() && items[at].text != label.text) ++at;
    ASSERT_LT(at + 1, items.size()) << "no such label";
    EXPECT_EQ(items[at].class_index, 5) << "a static text";
    EXPECT_EQ(items[at + 1].id, label.field);
  }
}

TEST_F(Dialogs, OptionsDialog) {
  std::vector<rctest::DecodedItem> items = Items(DLG_OPTIONS);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].text, "Line Upload Options");
  ExpectLayoutRules(items);
  ExpectLabels(items, {{"Pause after each character", ENT_CHAR_PAUSE},
                       {"Pause after each line", ENT_LINE_PAUSE},
                       {"Line ending", RAD_CR},
                       {"Unanswered characters", ENT_WINDOW},
                       {"Prompt", ENT_PROMPT},
                       {"Time limit of each wait", ENT_TIME_LIMIT},
                       {"When a wait runs out", RAD_GO_ON},
                       {"Send before the file", ENT_BEFORE},
                       {"Send after the file", ENT_AFTER}});
  // OK is the default push button, so Enter in a field leaves with OK.
  for (const auto& item : items)
    if (item.id == DID_OK) {
      EXPECT_NE(item.style & BS_DEFAULT, 0u);
    }
}

TEST_F(Dialogs, TransferWindow) {
  std::vector<rctest::DecodedItem> items = Items(DLG_TRANSFER);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].text, "Line Upload");
  ExpectLayoutRules(items);
  ExpectLabels(items, {{"File:", TXT_FILE},
                       {"Line:", TXT_LINE},
                       {"File bytes:", TXT_BYTES},
                       {"Waiting for:", TXT_WAIT}});
  // The pause button has room for the longer of its two texts.
  for (const auto& item : items)
    if (item.id == BTN_PAUSE) {
      EXPECT_GE(item.cx, (6 + 4) * kUnitsPerColumn) << "\"Resume\"";
    }
  // The value fields hold what the plug-in writes into them.
  for (const auto& item : items) {
    if (item.id == TXT_WAIT || item.id == TXT_BYTES) {
      EXPECT_GE(item.cx, 40 * kUnitsPerColumn) << item.id;
    }
  }
}

TEST_F(Dialogs, DialogIncludeNamesTheIdHeader) {
  PVOID data = nullptr;
  ULONG size = 0;
  ASSERT_EQ(DosGetResource(hmod_, RT_DLGINCLUDE, 1, &data), NO_ERROR);
  ASSERT_EQ(DosQueryResourceSize(hmod_, RT_DLGINCLUDE, 1, &size), NO_ERROR);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string("pipline.h", 10));
}

}  // namespace
