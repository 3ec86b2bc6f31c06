// module_file.cpp - the ELF headers of a module file held against the file's size.
//
// For an ELF shared object of this build's class, byte order and machine, the program header
// table, every segment's file range, the section header table and every section that occupies
// file space must end inside the file. A file cut short anywhere loses at least one of these
// (the section headers come last), so it is refused before it is mapped. Files for another
// machine are left to dlopen, which refuses them from their header alone. All arithmetic is in
// 64 bits with overflow checks, since the fields are the file's.
#include "module_file.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace os2 {
namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
#else
#error "the module check needs this machine's ELF machine number"
#endif
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// Whether [offset, offset + count * size) lies inside a file of file_size bytes.
bool Inside(std::uint64_t offset, std::uint64_t count, std::uint64_t size,
            std::uint64_t file_size) {
  if (size != 0 && count > (UINT64_MAX - offset) / size) return false;
  return offset + count * size <= file_size;
}

// Reads exactly n bytes at offset; false on a short read or an error.
bool ReadAt(int fd, void* out, std::size_t n, std::uint64_t offset) {
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    ssize_t r = pread(fd, p, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return true;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

APIRET Bad(APIRET rc, const char* reason, std::string* why) {
  *why = reason;
  return rc;
}

APIRET CheckSegments(int fd, const ElfW(Ehdr) & eh, std::uint64_t file_size, std::string* why) {
  if (eh.e_phnum == 0 || eh.e_phnum == PN_XNUM || eh.e_phentsize != sizeof(ElfW(Phdr)))
    return Bad(ERROR_BAD_EXE_FORMAT, "its program header table is malformed", why);
  if (!Inside(eh.e_phoff, eh.e_phnum, sizeof(ElfW(Phdr)), file_size))
    return Bad(ERROR_BAD_EXE_FORMAT, "cut short: its program headers end past the file", why);
  std::vector<ElfW(Phdr)> ph(eh.e_phnum);
  if (!ReadAt(fd, ph.data(), ph.size() * sizeof(ElfW(Phdr)), eh.e_phoff))
    return Bad(ERROR_BAD_EXE_FORMAT, "its program headers cannot be read", why);
  bool loads = false;
  for (const ElfW(Phdr) & p : ph) {
    if (p.p_type == PT_LOAD) {
      loads = true;
      if (p.p_filesz > p.p_memsz)
        return Bad(ERROR_BAD_EXE_FORMAT, "a segment is larger in the file than in memory", why);
    }
    if (p.p_filesz != 0 && !Inside(p.p_offset, 1, p.p_filesz, file_size))
      return Bad(ERROR_BAD_EXE_FORMAT, "cut short: a segment ends past the file", why);
  }
  if (!loads) return Bad(ERROR_BAD_EXE_FORMAT, "it has no loadable segment", why);
  return NO_ERROR;
}

APIRET CheckSections(int fd, const ElfW(Ehdr) & eh, std::uint64_t file_size, std::string* why) {
  if (eh.e_shoff == 0) return NO_ERROR;  // no section table: the loader needs none
  if (eh.e_shentsize != sizeof(ElfW(Shdr)))
    return Bad(ERROR_BAD_EXE_FORMAT, "its section header table is malformed", why);
  std::uint64_t count = eh.e_shnum;
  if (!Inside(eh.e_shoff, count == 0 ? 1 : count, sizeof(ElfW(Shdr)), file_size))
    return Bad(ERROR_BAD_EXE_FORMAT, "cut short: its section headers end past the file", why);
  if (count == 0) {  // more sections than the field holds: the count is in the first header
    ElfW(Shdr) first{};
    if (!ReadAt(fd, &first, sizeof first, eh.e_shoff))
      return Bad(ERROR_BAD_EXE_FORMAT, "its section headers cannot be read", why);
    count = first.sh_size;
    if (!Inside(eh.e_shoff, count, sizeof(ElfW(Shdr)), file_size))
      return Bad(ERROR_BAD_EXE_FORMAT, "cut short: its section headers end past the file", why);
  }
  std::vector<ElfW(Shdr)> sh(count);
  if (!ReadAt(fd, sh.data(), sh.size() * sizeof(ElfW(Shdr)), eh.e_shoff))
    return Bad(ERROR_BAD_EXE_FORMAT, "its section headers cannot be read", why);
  for (const ElfW(Shdr) & s : sh)
    if (s.sh_type != SHT_NOBITS && s.sh_size != 0 && !Inside(s.sh_offset, 1, s.sh_size, file_size))
      return Bad(ERROR_BAD_EXE_FORMAT, "cut short: a section ends past the file", why);
  return NO_ERROR;
}

}  // namespace

APIRET CheckModuleFile(const std::string& path, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = std::strerror(errno);
    return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  }
  FileCloser closer(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return Bad(ERROR_BAD_EXE_FORMAT, "it cannot be examined", why);
  if (!S_ISREG(st.st_mode)) return Bad(ERROR_BAD_EXE_FORMAT, "not a regular file", why);
  const auto file_size = static_cast<std::uint64_t>(st.st_size);

  ElfW(Ehdr) eh{};
  if (file_size < EI_NIDENT || !ReadAt(fd, eh.e_ident, EI_NIDENT, 0) ||
      std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
    return Bad(ERROR_BAD_EXE_FORMAT, "not an ELF file", why);
  // A module for another class, byte order or machine, or of another type, is dlopen's to
  // refuse in its own words: it reads the header and refuses before it maps anything.
  if (eh.e_ident[EI_CLASS] != kClass || eh.e_ident[EI_DATA] != kByteOrder) return NO_ERROR;
  if (file_size < sizeof eh || !ReadAt(fd, &eh, sizeof eh, 0))
    return Bad(ERROR_BAD_EXE_FORMAT, "cut short inside its ELF header", why);
  if (eh.e_machine != kMachine || eh.e_type != ET_DYN) return NO_ERROR;
  if (eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT || eh.e_ehsize < sizeof eh)
    return Bad(ERROR_BAD_EXE_FORMAT, "its ELF header is malformed", why);
  if (APIRET rc = CheckSegments(fd, eh, file_size, why); rc != NO_ERROR) return rc;
  return CheckSections(fd, eh, file_size, why);
}

}  // namespace os2
