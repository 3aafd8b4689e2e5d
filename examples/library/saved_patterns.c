/* saved_patterns: loads the compiled patterns of a saved-pattern file (as
   vorlotest's #save writes it: a 4-byte length, least significant byte
   first, then the library's serialised form of 8-bit patterns) and tries
   each pattern on each line of standard input.

     saved_patterns FILE < subjects

   Build against an installed vorlo:
     cc saved_patterns.c $(pkg-config --cflags --libs vorlo) -o saved_patterns */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vorlo.h>

static void report(const char* what, int rc) {
  uint8_t text[256];
  vorlo_get_error_message_8(rc, text, sizeof text);
  fprintf(stderr, "%s: error %d: %s\n", what, rc, (char*)text);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE < subjects\n", argv[0]);
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) {
    perror(argv[1]);
    return 2;
  }
  uint8_t head[4];
  if (fread(head, 1, 4, file) != 4) {
    fprintf(stderr, "%s: too short\n", argv[1]);
    fclose(file);
    return 2;
  }
  size_t length = head[0] | (size_t)head[1] << 8 | (size_t)head[2] << 16 | (size_t)head[3] << 24;
  uint8_t* bytes = malloc(length > 0 ? length : 1);
  if (bytes == NULL || fread(bytes, 1, length, file) != length) {
    fprintf(stderr, "%s: cannot read %zu bytes\n", argv[1], length);
    free(bytes);
    fclose(file);
    return 2;
  }
  fclose(file);

  /* The decoder checks the bytes it is given; a damaged file is an error,
     not a crash. */
  int32_t count = vorlo_serialize_get_number_of_codes_8(bytes, length);
  if (count <= 0) {
    report("reading the file", count);
    free(bytes);
    return 1;
  }
  vorlo_code_8** codes = calloc((size_t)count, sizeof *codes);
  int32_t rc = codes == NULL ? VORLO_ERROR_NOMEMORY
                             : vorlo_serialize_decode_8(codes, count, bytes, length, NULL);
  free(bytes);
  if (rc < 0) {
    report("decoding", rc);
    free(codes);
    return 1;
  }
  printf("%d pattern%s\n", (int)count, count == 1 ? "" : "s");

  vorlo_match_data_8** matches = calloc((size_t)count, sizeof *matches);
  for (int32_t i = 0; i < count && matches != NULL; i++)
    matches[i] = vorlo_match_data_create_from_pattern_8(codes[i], NULL);
  char line[4096];
  while (matches != NULL && fgets(line, sizeof line, stdin) != NULL) {
    size_t n = strcspn(line, "\n");
    for (int32_t i = 0; i < count; i++) {
      int m = vorlo_match_8(codes[i], (const uint8_t*)line, n, 0, 0, matches[i], NULL);
      if (m > 0) {
        const size_t* ov = vorlo_get_ovector_pointer_8(matches[i]);
        printf("%.*s: pattern %d matches \"%.*s\"\n", (int)n, line, (int)i + 1,
               (int)(ov[1] - ov[0]), line + ov[0]);
      } else if (m != VORLO_ERROR_NOMATCH) {
        report("matching", m);
      }
    }
  }
  for (int32_t i = 0; i < count; i++) {
    if (matches != NULL) vorlo_match_data_free_8(matches[i]);
    vorlo_code_free_8(codes[i]);
  }
  free(matches);
  free(codes);
  return 0;
}
