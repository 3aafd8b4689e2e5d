// Extraction of captured substrings after a match, as the copy, get and
// getall modifiers ask. Covered by the substring_* script tests.
#pragma once

// pairs: the offset pairs shown for the match (1 after a partial match).
// Returns false when an error text could not be had (the run is abandoned).
template <int W>
bool extract_substrings(bool utf, int pairs);
