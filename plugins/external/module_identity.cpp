/*
 * module_identity.cpp - which of the three protocols this module is.
 *
 * Compiled once for each module with EXT_MODULE_ZMODEM, EXT_MODULE_KERMIT or
 * EXT_MODULE_EXTERNAL defined (plugins/external/CMakeLists.txt); the rest of the folder is
 * the same library in all three.
 */
#include "ext_protocol.h"

const EXT_PROTOCOL* ModuleProtocol(void) {
#if defined(EXT_MODULE_ZMODEM)
  return &kZmodemProtocol;
#elif defined(EXT_MODULE_KERMIT)
  return &kKermitProtocol;
#elif defined(EXT_MODULE_EXTERNAL)
  return &kExternalProtocol;
#else
#error "define EXT_MODULE_ZMODEM, EXT_MODULE_KERMIT or EXT_MODULE_EXTERNAL"
#endif
}
