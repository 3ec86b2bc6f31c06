/* plain_sender.c - the reference peer of the pacing benchmark: the plainest paced upload.
 *
 * Usage: bench_plain_sender DELAY_MS FILE. Sends FILE to standard output one byte per write(),
 * a line feed as a carriage return, and after each byte sleeps DELAY_MS milliseconds with one
 * relative nanosleep (no sleep at all at 0), as a first straightforward program would. It keeps
 * the default timer slack on purpose: that is what such a loop gets. It never drops a byte: an
 * interrupted write is retried until the byte is out, and any other failure ends with status 1.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int put_byte(unsigned char byte) {
  for (;;) {
    ssize_t n = write(STDOUT_FILENO, &byte, 1);
    if (n == 1) return 0;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_plain_sender DELAY_MS FILE\n");
    return 2;
  }
  char* end = NULL;
  long delay = strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || delay < 0 || delay > 60000) {
    fprintf(stderr, "bench_plain_sender: bad delay %s\n", argv[1]);
    return 2;
  }
  FILE* in = fopen(argv[2], "rb");
  if (in == NULL) {
    fprintf(stderr, "bench_plain_sender: %s: %s\n", argv[2], strerror(errno));
    return 1;
  }
  struct timespec pause = {delay / 1000, (delay % 1000) * 1000000L};
  int c;
  while ((c = getc(in)) != EOF) {
    if (put_byte(c == '\n' ? '\r' : (unsigned char)c) != 0) {
      fprintf(stderr, "bench_plain_sender: write: %s\n", strerror(errno));
      fclose(in);
      return 1;
    }
    if (delay > 0) nanosleep(&pause, NULL);
  }
  int failed = ferror(in);
  fclose(in);
  if (failed) {
    fprintf(stderr, "bench_plain_sender: read error on %s\n", argv[2]);
    return 1;
  }
  return 0;
}
