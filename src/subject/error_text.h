// The library's text for a match-time error number, printed to output_file.
//
// print_library_error lets the library write into the 8-bit pattern buffer,
// but while a pattern's subject lines run the callout display still reads
// the pattern text from there; the subject path therefore fetches its error
// texts into a buffer of its own.
#pragma once

// Returns false, after the internal-error message, when there is no text.
bool print_subject_error(int error_number, const char* before, const char* after);
