/* posix_match: the POSIX-style calls of libvorlo-posix; prints where a
   pattern matches in each argument, and its groups.

     posix_match PATTERN STRING...

   Build against an installed vorlo:
     cc posix_match.c $(pkg-config --cflags --libs vorlo-posix) -o posix_match */
#include <stdio.h>

#include <vorlo_posix.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s PATTERN STRING...\n", argv[0]);
    return 2;
  }
  vorlo_regex_t re;
  int rc = vorlo_regcomp(&re, argv[1], 0);
  if (rc != 0) {
    char text[200];
    vorlo_regerror(rc, &re, text, sizeof text);
    fprintf(stderr, "%s: %s\n", argv[1], text);
    return 2;
  }
  vorlo_regmatch_t match[10];
  for (int i = 2; i < argc; i++) {
    if (vorlo_regexec(&re, argv[i], 10, match, 0) != 0) {
      printf("%s: no match\n", argv[i]);
      continue;
    }
    printf("%s:", argv[i]);
    for (size_t g = 0; g < 10 && g <= re.regex_group_count; g++) {
      if (match[g].rm_so < 0)
        printf(" (unset)");
      else
        printf(" %.*s", (int)(match[g].rm_eo - match[g].rm_so), argv[i] + match[g].rm_so);
    }
    printf("\n");
  }
  vorlo_regfree(&re);
  return 0;
}
