// Placeholder entry point: echoes its input file. Replaced by the driver's
// main loop.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* in = nullptr;
  for (int i = 1; i < argc; i++)
    if (argv[i][0] != '-') in = argv[i];
  FILE* f = in ? std::fopen(in, "rb") : stdin;
  if (!f) return 1;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) std::fputs(line, stdout);
  if (f != stdin) std::fclose(f);
  return 0;
}
