// A helper of the window figures bench: opens the library named by its
// argument as the window module is opened (RTLD_NOW | RTLD_LOCAL) and prints
// how long that took, in milliseconds. Built twice: bare, and linked with the
// libraries the program links, so that they are in the lookup scope every
// symbol of the opened libraries is first searched in, as in the program.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  std::printf("%.3f\n", (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6);
  return 0;
}
