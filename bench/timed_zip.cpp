// Stands in for zip while packet_bench runs a whole D: runs the real zip
// (VELQUIN_BENCH_REAL_ZIP) with the same arguments, and appends the
// seconds its run took to VELQUIN_BENCH_ZIP_TIMES, so that the bench can
// take zip's own time out of the D's. Only C library calls: the stand-in's
// own start, which stays in the D's time, is kept short.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  (void)argc;
  const char* real = getenv("VELQUIN_BENCH_REAL_ZIP");
  const char* times = getenv("VELQUIN_BENCH_ZIP_TIMES");
  if (!real || !times) return 127;
  double start = Now();
  pid_t child = fork();
  if (child == 0) {
    argv[0] = (char*)real;
    execv(real, argv);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 127;
  double end = Now();
  FILE* out = fopen(times, "a");
  if (out) {
    fprintf(out, "%.9f\n", end - start);
    fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
