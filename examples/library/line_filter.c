/* line_filter: prints the lines of standard input that match a pattern,
   each followed by its capture groups.

     line_filter PATTERN < input

   Build against an installed vorlo:
     cc line_filter.c $(pkg-config --cflags --libs vorlo) -o line_filter */
#include <stdio.h>
#include <string.h>

#include <vorlo.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PATTERN < input\n", argv[0]);
    return 2;
  }
  int error = 0;
  size_t offset = 0;
  vorlo_code_8* code = vorlo_compile_8((const uint8_t*)argv[1], VORLO_ZERO_TERMINATED, 0,
                                       &error, &offset, NULL);
  if (code == NULL) {
    uint8_t text[256];
    vorlo_get_error_message_8(error, text, sizeof text);
    fprintf(stderr, "pattern error %d at offset %zu: %s\n", error, offset, (char*)text);
    return 2;
  }
  uint32_t groups = 0;
  vorlo_pattern_info_8(code, VORLO_INFO_CAPTURE_COUNT, &groups);
  vorlo_match_data_8* match = vorlo_match_data_create_from_pattern_8(code, NULL);
  char line[4096];
  int status = 1; /* like grep: 0 when some line matched */
  for (unsigned long number = 1; fgets(line, sizeof line, stdin) != NULL; number++) {
    size_t length = strcspn(line, "\n");
    int rc = vorlo_match_8(code, (const uint8_t*)line, length, 0, 0, match, NULL);
    if (rc == VORLO_ERROR_NOMATCH) continue;
    if (rc < 0) {
      uint8_t text[256];
      vorlo_get_error_message_8(rc, text, sizeof text);
      fprintf(stderr, "line %lu: %s\n", number, (char*)text);
      continue;
    }
    status = 0;
    printf("%lu: %.*s\n", number, (int)length, line);
    const size_t* ovector = vorlo_get_ovector_pointer_8(match);
    /* Groups past the last one set (rc - 1) are unset too. */
    for (uint32_t group = 1; group <= groups; group++) {
      if (group >= (uint32_t)rc || ovector[2 * group] == VORLO_UNSET) {
        printf("  %u: unset\n", group);
      } else {
        printf("  %u: %.*s\n", group, (int)(ovector[2 * group + 1] - ovector[2 * group]),
               line + ovector[2 * group]);
      }
    }
  }
  vorlo_match_data_free_8(match);
  vorlo_code_free_8(code);
  return status;
}
