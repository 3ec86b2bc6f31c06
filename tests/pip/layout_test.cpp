// layout_test.cpp - the records' layout as a host built apart sees it.
//
// On the 32-bit build pip.h's static_asserts pin every offset; this test repeats the key
// offsets at run time for both builds, checks that the header compiles as C with the same
// sizes, and that the 32-bit build really has 4-byte pointers.
#include <gtest/gtest.h>

#include <pip.h>

extern "C" unsigned long LayoutFromC(int which);

namespace {

TEST(Layout, RecordsMatchTheirCCompilation) {
  EXPECT_EQ(sizeof(PIP_SOCKET), LayoutFromC(0));
  EXPECT_EQ(sizeof(PIP_PLUG), LayoutFromC(1));
  EXPECT_EQ(offsetof(PIP_PLUG, PlugPrivate), LayoutFromC(2));
  EXPECT_EQ(offsetof(PIP_SOCKET, CoreLoop), LayoutFromC(3));
}

TEST(Layout, FixedWidthsOnEveryBuild) {
  EXPECT_EQ(sizeof(ULONG), 4u);
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(BOOL), 4u);
  EXPECT_EQ(sizeof(HWND), 4u);
  EXPECT_EQ(sizeof(HMODULE), 4u);
  EXPECT_EQ(sizeof(HAB), 4u);
  EXPECT_EQ(sizeof(MPARAM), sizeof(void*));
}

#if MIRRAVANE_EXPECT_32BIT
TEST(Layout, ThirtyTwoBitBuildHasFourBytePointers) {
  EXPECT_EQ(sizeof(void*), 4u);
  EXPECT_EQ(sizeof(PIP_SOCKET), 744u);
  EXPECT_EQ(sizeof(PIP_PLUG), 328u);
  EXPECT_EQ(offsetof(PIP_PLUG, PlugPrivate), 160u);
  EXPECT_EQ(offsetof(PIP_PLUG, hmPlugDll), 176u);
  EXPECT_EQ(offsetof(PIP_SOCKET, dlgHwndFrame), 572u);
  EXPECT_EQ(offsetof(PIP_SOCKET, dlgInfoMsg), 580u);
  EXPECT_EQ(offsetof(PIP_SOCKET, CoreLoop), 612u);
}
#else
// The 64-bit build keeps order, lengths and tail counts; offsets follow natural alignment.
TEST(Layout, SixtyFourBitBuildKeepsOrderAndCounts) {
  EXPECT_LT(offsetof(PIP_SOCKET, szDownloadDir), offsetof(PIP_SOCKET, ioConPutChar));
  EXPECT_LT(offsetof(PIP_SOCKET, dlgTransferWin), offsetof(PIP_SOCKET, __Future));
  EXPECT_EQ(sizeof(PIP_SOCKET::__Future) / sizeof(LONG), 29u);
  EXPECT_EQ(sizeof(PIP_PLUG::__Future) / sizeof(LONG), 28u);
  EXPECT_EQ(sizeof(PIP_PLUG::PlugName), 17u);
  EXPECT_EQ(offsetof(PIP_PLUG, PlugDescription), offsetof(PIP_PLUG, PlugName) + 17);
  EXPECT_EQ(offsetof(PIP_PLUG, PlugPrivate) % alignof(void*), 0u);
}
#endif

}  // namespace
