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

// ERROR_BAD_EXE_FORMAT, with one line in *why saying what is wrong, when the file at path is
// not ELF, or an ELF shared object of this machine (class, byte order, machine) whose header,
// program headers, segments or sections do not lie whole inside the file; ERROR_FILE_NOT_FOUND
// or ERROR_ACCESS_DENIED when it cannot be opened. NO_ERROR otherwise: an ELF file for another
// machine, or not a shared object, is left to dlopen, which refuses it before mapping it.
APIRET CheckModuleFile(const std::string& path, std::string* why);

}  // namespace os2
