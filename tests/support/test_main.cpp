// test_main.cpp - main of every test program: the hermetic world first, then GoogleTest.
#include <gmock/gmock.h>

#include "hermetic_home.h"

int main(int argc, char** argv) {
  testsupport::EnterHermeticHome();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
