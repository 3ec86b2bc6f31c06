/* layout_c.c - pip.h compiled as C: the static asserts hold there too, and the sizes the C
 * compiler sees are handed to the C++ test for comparison. */
#include <pip.h>

unsigned long LayoutFromC(int which) {
  switch (which) {
    case 0:
      return sizeof(PIP_SOCKET);
    case 1:
      return sizeof(PIP_PLUG);
    case 2:
      return offsetof(PIP_PLUG, PlugPrivate);
    default:
      return offsetof(PIP_SOCKET, CoreLoop);
  }
}
