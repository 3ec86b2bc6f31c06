// pipascii_dialogs_test.cpp - the plug-in's compiled dialogs, read back through the loader.
//
// Loads the built module with DosLoadModule, takes dialog templates 100 and 101 and the
// dialog-include resource with DosGetResource, decodes them and compares header and items row
// by row with the dialogs' tables. Runs against the plug-in itself and against a module that
// carries only the plug-in's resource script, so a fault in the script or the compiler shows
// apart from one in the plug-in's build.
#include <os2ext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "template_decoder.h"

namespace {

// One expected window. Rows stand in the template's own order, frame first, and children counts
// direct children only, so the frame's number equals the rows that follow it in both tables.
struct ItemRow {
  std::uint16_t class_index;
  const char* text;
  std::uint16_t id;
  std::int16_t x, y, cx, cy;
  std::uint32_t style;
  std::uint16_t children;
  bool black_text;  // PRESPARAMS: PP_FOREGROUNDCOLOR, RGB 0
};

// Dialog 100, "ASCII Upload Options".
const ItemRow kOptionsDialog[] = {
    {1, "ASCII Upload Options", 100, 89, 53, 189, 67, 0x14000080, 6, false},
    {3, "OK", 1, 143, 47, 40, 14, 0x80020000, 0, false},
    {3, "Cancel", 2, 144, 30, 40, 14, 0x80020000, 0, false},
    {3, "Show Echo", 201, 11, 48, 61, 10, 0x80020002, 0, false},
    {6, "", 202, 41, 33, 22, 8, 0x8002000C, 0, false},
    {5, "Delay", 102, 9, 33, 28, 8, 0x80010001, 0, true},
    {5, "ms", 103, 71, 33, 22, 8, 0x80010001, 0, true},
};

// Dialog 101, "Ascii Transfer".
const ItemRow kTransferWindow[] = {
    {1, "Ascii Transfer", 101, 83, 73, 229, 52, 0x14000080, 5, false},
    {5, "Filename:", 0xFFFF, 10, 31, 45, 8, 0x80010001, 0, false},
    {5, "Sent:", 0xFFFF, 10, 23, 45, 8, 0x80010001, 0, false},
    {5, "-", 210, 65, 31, 130, 8, 0x80010001, 0, true},
    {5, "-", 211, 65, 23, 65, 8, 0x80010001, 0, true},
    {3, "Cancel", 2, 181, 6, 40, 14, 0x80020000, 0, false},
};

// The label becomes the end of the test's name, so it must be unique and hold only letters, digits
// or underscores. The path comes from a macro set by the build.
struct ModuleCase {
  const char* label;
  const char* path;
};

// Each TEST_P below runs once for each row.
const ModuleCase kModules[] = {
    {"Plugin", RC_PLUGIN_MODULE},
    {"ResourceModule", RC_RESOURCE_MODULE},
};

class PipasciiDialogs : public ::testing::TestWithParam<ModuleCase> {
 protected:
  void SetUp() override {
    // DosLoadModule puts the name of the module that failed in this buffer. It starts empty so
    // that the message below can print it in either case.
    char failed[260] = "";
    ASSERT_EQ(DosLoadModule(failed, sizeof failed, GetParam().path, &hmod_), NO_ERROR)
        << GetParam().path << ": " << failed;
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp; the handle is then still 0 and there is nothing to
    // free.
    if (hmod_ != 0) {
      EXPECT_EQ(DosFreeModule(hmod_), NO_ERROR);
    }
  }

  // The resource's bytes, checked against the size the table gives.
  std::vector<std::uint8_t> Resource(ULONG type, ULONG id) {
    // Returns a copy, so the bytes do not depend on the module staying loaded. Failures are
    // recorded without stopping, and a null pointer gives an empty vector, which ExpectDialog
    // rejects before decoding.
    PVOID data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(DosGetResource(hmod_, type, id, &data), NO_ERROR) << "type " << type << " id " << id;
    EXPECT_EQ(DosQueryResourceSize(hmod_, type, id, &size), NO_ERROR);
    if (data == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
  }

  // Needs count rows with the frame at index 0. It returns void because the ASSERT macros leave
  // the function with a plain return; they end this check, not the calling test.
  void ExpectDialog(ULONG id, const ItemRow* rows, std::size_t count) {
    std::vector<std::uint8_t> bytes = Resource(RT_DIALOG, id);
    ASSERT_FALSE(bytes.empty());
    rctest::DecodedTemplate t;
    std::string error;
    ASSERT_TRUE(rctest::TemplateReader(bytes.data(), bytes.size()).Decode(&t, &error)) << error;
    // The template's own length field has to cover the whole resource, with no bytes left over.
    EXPECT_EQ(t.cb, bytes.size());
    EXPECT_EQ(t.type, 0);
    EXPECT_EQ(t.codepage, 850);
    // The items start directly after the 14-byte header.
    EXPECT_EQ(t.offadlgti, 14);
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.focus, 0xFFFF);
    EXPECT_EQ(t.coff_pres_params, 0);
    // Has to hold before the loop, which indexes the decoded items by the table's count.
    ASSERT_EQ(t.items.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      const ItemRow& want = rows[i];
      const rctest::DecodedItem& got = t.items[i];
      SCOPED_TRACE("item " + std::to_string(i) + " \"" + want.text + "\"");
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.children, want.children);
      // Every window here has its class by number, so no class name is stored.
      EXPECT_EQ(got.class_name, "");
      EXPECT_EQ(got.class_index, want.class_index);
      EXPECT_EQ(got.text, want.text);
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.cx, want.cx);
      EXPECT_EQ(got.cy, want.cy);
      EXPECT_EQ(got.style, want.style) << std::hex << got.style;
      EXPECT_EQ(got.has_pres_params, want.black_text);
      if (want.black_text) {
        // One parameter takes 12 bytes: a 4-byte id, a 4-byte length and the 4-byte colour.
        EXPECT_EQ(got.pres_params_cb, 12u);
        ASSERT_EQ(got.pres_params.size(), 1u);
        EXPECT_EQ(got.pres_params[0].id, static_cast<ULONG>(PP_FOREGROUNDCOLOR));
        EXPECT_EQ(got.pres_params[0].value, (std::vector<std::uint8_t>{0, 0, 0, 0}));
      }
      // Only the frame carries control data, its 32-bit creation flags in little-endian order.
      bool frame = i == 0;
      EXPECT_EQ(got.has_ctl_data, frame);
      if (frame) {  // FCF_TITLEBAR alone
        EXPECT_EQ(got.ctl_data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
      }
    }
  }

  // Stays 0 until a load succeeds, which TearDown uses to decide whether to free.
  HMODULE hmod_ = 0;
};

TEST_P(PipasciiDialogs, OptionsDialogMatchesItsTable) {
  ExpectDialog(100, kOptionsDialog, std::size(kOptionsDialog));
}

TEST_P(PipasciiDialogs, TransferWindowMatchesItsTable) {
  ExpectDialog(101, kTransferWindow, std::size(kTransferWindow));
}

TEST_P(PipasciiDialogs, DialogIncludeNamesTheIdHeader) {
  std::vector<std::uint8_t> bytes = Resource(RT_DLGINCLUDE, 1);
  // Ten characters and the terminating NUL make 11 bytes.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("pipascii.h", 11));
}

TEST_P(PipasciiDialogs, HoldsNoOtherResources) {
  // Id 102 is the first one after the two dialogs. The menu request reuses the valid id 100 to
  // show that the type takes part in the lookup.
  PVOID data = nullptr;
  EXPECT_EQ(DosGetResource(hmod_, RT_DIALOG, 102, &data), ERROR_RESOURCE_NOT_FOUND);
  EXPECT_EQ(DosGetResource(hmod_, RT_MENU, 100, &data), ERROR_RESOURCE_NOT_FOUND);
}

// The lambda names the instances by label instead of by index, so a failure tells which module it
// came from.
INSTANTIATE_TEST_SUITE_P(Modules, PipasciiDialogs, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
