/*
 * os2ext.h - what this platform layer adds for Linux, beside the platform's own calls.
 *
 * A module built for this layer carries two tables that the module processor (tools/def) and
 * the resource compiler (tools/rc) generate: the module table (name, description, ordinal ->
 * entry point) and the resource table (type, id -> bytes). DosQueryProcAddr and DosGetResource
 * read them through the module handle. The remaining calls are seams for the host and for
 * tests: observing DosSleep, and reading a module's table to list its exports.
 *
 * Nothing here is part of the platform the plug-in was written for; the plug-in never uses it.
 */
#ifndef OS2EXT_H
#define OS2EXT_H

#include <os2.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OS2_MODULE_TABLE_SYMBOL "os2_module_table"
#define OS2_RESOURCE_TABLE_SYMBOL "os2_resource_table"
#define OS2_MODULE_MAGIC 0x3244534FUL /* "OSD2" */

/* An export: the loader resolves its name among the module's dynamic symbols. */
typedef struct _OS2EXPORT {
  ULONG ordinal;
  const char *name;
} OS2EXPORT;

typedef struct _OS2MODULETABLE {
  ULONG magic; /* OS2_MODULE_MAGIC */
  const char *name;
  const char *description;
  ULONG cExports;
  const OS2EXPORT *exports;
} OS2MODULETABLE;

typedef struct _OS2RESOURCE {
  ULONG type;
  ULONG id;
  ULONG cb;
  const void *data;
} OS2RESOURCE;

typedef struct _OS2RESOURCETABLE {
  ULONG magic; /* OS2_MODULE_MAGIC */
  ULONG cResources;
  const OS2RESOURCE *resources;
} OS2RESOURCETABLE;

/* The module table of a loaded module, or NULL when it has none. */
const OS2MODULETABLE *Os2QueryModuleTable(HMODULE hmod);

/* DosSleep seam: while a hook is set, DosSleep calls it instead of sleeping. NULL restores the
 * real sleep. The hook runs on the thread that called DosSleep. */
typedef void (*OS2SLEEPHOOK)(ULONG msec, void *user);
void Os2SetSleepHook(OS2SLEEPHOOK hook, void *user);

#ifdef __cplusplus
}
#endif

#endif /* OS2EXT_H */
