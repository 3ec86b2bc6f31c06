// module_file.h - whether a file is a whole shared object this process can map, looked at
// before dlopen ever sees it.
//
// dlopen maps a module's segments as the file's program headers describe them, past the file's
// end if the file was cut short; the first touch of such a page is a bus error that kills the
// process. The check reads only the headers, so it costs a few small reads per module.
#pragma once

#include <os2ext.h>

#include <string>

namespace os2 {

// NO_ERROR when the file at path is an ELF shared object of this machine (class, byte order,
// machine) whose headers and every segment and section lie inside the file. Otherwise
// ERROR_INVALID_MODULETYPE (an ELF file for another machine, or not a shared object),
// ERROR_BAD_EXE_FORMAT (not ELF, or cut short or malformed) or ERROR_FILE_NOT_FOUND /
// ERROR_ACCESS_DENIED (it cannot be opened), with one line in *why saying what is wrong.
APIRET CheckModuleFile(const std::string& path, std::string* why);

}  // namespace os2
