/*
 * received_files.cpp - the private folder, its files walked in name order, the host's streams.
 *
 * Every file is opened with O_NOFOLLOW and checked to be a regular file on its descriptor, so
 * a link the program made cannot bring in a file from elsewhere. The size fopen is told is the
 * file's, so the host can refuse a file the disk has no room for before a byte is written. A
 * stream whose writing fails is left open: the host then keeps nothing of it.
 */
#include "received_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "one_line.h"
#include "command_words.h"

#define MAX_DEPTH 16
#define COPY_CHUNK 65536

BOOL MakeReceiveFolder(CHAR dir[PATH_MAX], CHAR reason[RECEIVED_REASON_LEN]) {
  const char* base = getenv("TMPDIR");
  if (base == NULL || base[0] != '/') base = "/tmp";
  Say(dir, PATH_MAX, "%s/mirravane-receive-XXXXXX", base);
  if (mkdtemp(dir) != NULL) return TRUE;
  Say(reason, RECEIVED_REASON_LEN, "cannot make a folder to receive in: %.40s", strerror(errno));
  return FALSE;
}

/* Adds the regular files under dir/rel (rel "" for dir itself) to *pw as names below dir. */
static void Collect(PCSZ dir, PCSZ rel, ULONG depth, PWORD_LIST pw) {
  char path[PATH_MAX], child[PATH_MAX];
  struct dirent* de;
  struct stat st;
  DIR* d;

  if (depth > MAX_DEPTH) return;
  Say(path, sizeof path, "%s%s%s", dir, rel[0] ? "/" : "", rel);
  d = opendir(path);
  if (d == NULL) return;
  while ((de = readdir(d)) != NULL) {
    if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) continue;
    if (fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if ((size_t)snprintf(child, sizeof child, "%s%s%s", rel, rel[0] ? "/" : "", de->d_name) >=
        sizeof child)
      continue;
    if (S_ISREG(st.st_mode))
      WordAdd(pw, child);
    else if (S_ISDIR(st.st_mode))
      Collect(dir, child, depth + 1, pw);
  }
  closedir(d);
}

static int ByName(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

/* Copies one file to the host; 0 stored, 1 skipped, -1 failed (reason set). */
static int StoreOne(PIP_SOCKET* pps, PCSZ dir, PCSZ rel, BYTE* buffer,
                    CHAR reason[RECEIVED_REASON_LEN]) {
  char path[PATH_MAX];
  struct stat st;
  FILE* stream;
  ssize_t n;
  int fd;
  LONG size;

  Say(path, sizeof path, "%s/%s", dir, rel);
  fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Say(reason, RECEIVED_REASON_LEN, "cannot read the received %.40s", rel);
    if (fd >= 0) close(fd);
    return -1;
  }
  size = st.st_size > 0x7FFFFFFF ? 0 : (LONG)st.st_size;
  errno = 0;
  stream = pps->fopen(rel, "wb", size);
  if (stream == NULL) {
    int err = errno;
    close(fd);
    if (err == EEXIST) return 1;
    Say(reason, RECEIVED_REASON_LEN, "cannot store %.40s: %.24s", rel,
        err != 0 ? strerror(err) : "refused");
    return -1;
  }
  for (;;) {
    do n = read(fd, buffer, COPY_CHUNK);
    while (n < 0 && errno == EINTR);
    if (n == 0) break;
    errno = 0;
    if (n < 0 || pps->fwrite(buffer, 1, (ULONG)n, stream) != (LONG)n) {
      int err = errno;
      Say(reason, RECEIVED_REASON_LEN, "cannot store %.40s: %.24s", rel,
          n < 0      ? "read error"
          : err != 0 ? strerror(err)
                     : "write error");
      close(fd);
      return -1; /* left open: the host keeps nothing of it */
    }
    pps->CoreLoop();
  }
  close(fd);
  if (pps->fclose(stream) != 0) {
    Say(reason, RECEIVED_REASON_LEN, "cannot store %.40s", rel);
    return -1;
  }
  return 0;
}

BOOL StoreReceived(PIP_SOCKET* pps, PCSZ dir, ULONG* pcStored, ULONG* pcSkipped,
                   CHAR reason[RECEIVED_REASON_LEN]) {
  WORD_LIST names = {0, 0, NULL};
  CHAR why[RECEIVED_REASON_LEN];
  BYTE* buffer;
  BOOL ok = TRUE;
  ULONG i;

  *pcStored = *pcSkipped = 0;
  reason[0] = '\0';
  buffer = (BYTE*)malloc(COPY_CHUNK);
  if (buffer == NULL) {
    Say(reason, RECEIVED_REASON_LEN, "no memory to store the received files");
    return FALSE;
  }
  Collect(dir, "", 0, &names);
  if (names.c > 1) qsort(names.v, names.c, sizeof(char*), ByName);
  for (i = 0; i < names.c; i++) {
    int r = StoreOne(pps, dir, names.v[i], buffer, why);
    if (r == 0) ++*pcStored;
    if (r == 1) ++*pcSkipped;
    if (r < 0) {
      if (ok) Say(reason, RECEIVED_REASON_LEN, "%s", why);
      ok = FALSE;
    }
  }
  free(buffer);
  WordsFree(&names);
  return ok;
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void RemoveFolder(PCSZ dir) {
  if (dir == NULL || dir[0] == '\0') return;
  nftw(dir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
