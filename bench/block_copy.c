/* The floor for reading and writing a file's bytes: a copy in 1 MiB blocks.
   Usage: block_copy SRC DST; prints the seconds it took. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 1 << 20 };

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: block_copy SRC DST\n");
    return 2;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    perror("block_copy");
    return 1;
  }
  char* buf = malloc(kBlock);
  ssize_t n;
  while ((n = read(in, buf, kBlock)) > 0) {
    if (write(out, buf, (size_t)n) != n) {
      perror("block_copy");
      return 1;
    }
  }
  close(out);
  close(in);
  free(buf);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  printf("%.6f\n", (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9);
  return 0;
}
