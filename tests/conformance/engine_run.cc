// Width dispatch for the conformance runners: one template over the code
// unit, bound to each width's C family by a small traits record.
#include "engine_run.h"

#include <cstdio>
#include <memory>
#include <set>

#include "core/layouts.h"  // the callout record

namespace conformance {
namespace {

// Compiles a pattern and matches it against a subject in code units of 8, 16 or 32 bits, gathering
// errors, names, spans, mark and callouts in one run_result. run_engine picks the width, then
// run_width encodes the request with encode_units, compiles, asks for JIT code if wanted and loops
// over the matches. Spans and offsets are counted in code units; unit_to_char turns them into
// character counts. The JIT switch and the set of refused patterns are shared by the whole process
// without a lock, so set_jit_way has to come before the runs it should affect and
// report_jit_refusals after them.
template <int W>
struct family;

// Token pasting needs the width as a literal, which a template parameter cannot supply, hence a
// macro. Every specialisation offers the same member names, so the templates below never spell out
// a width.
#define CONFORMANCE_FAMILY(W, CU)                                                             \
  template <>                                                                                 \
  struct family<W> {                                                                          \
    using unit = CU;                                                                          \
    using code = vorlo_code_##W;                                                              \
    using data = vorlo_match_data_##W;                                                        \
    static code* compile(const CU* p, size_t n, uint32_t o, int* e, size_t* off) {            \
      return vorlo_compile_##W(p, n, o, e, off, nullptr);                                     \
    }                                                                                         \
    static void code_free(code* c) { vorlo_code_free_##W(c); }                                \
    static int jit_compile(code* c, uint32_t o) { return vorlo_jit_compile_##W(c, o); }       \
    static int info(const code* c, uint32_t what, void* where) {                              \
      return vorlo_pattern_info_##W(c, what, where);                                          \
    }                                                                                         \
    static data* data_create(const code* c) {                                                 \
      return vorlo_match_data_create_from_pattern_##W(c, nullptr);                            \
    }                                                                                         \
    static void data_free(data* d) { vorlo_match_data_free_##W(d); }                          \
    using context = vorlo_match_context_##W;                                                  \
    static context* context_create() { return vorlo_match_context_create_##W(nullptr); }      \
    static void context_free(context* c) { vorlo_match_context_free_##W(c); }                 \
    static void set_match_limit(context* c, uint32_t l) { vorlo_set_match_limit_##W(c, l); }  \
    using callout_block = vorlo_callout_block_##W;                                            \
    static void set_callout(context* c, int (*f)(callout_block*, void*), void* d) {           \
      vorlo_set_callout_##W(c, f, d);                                                         \
    }                                                                                         \
    static int match(const code* c, const CU* s, size_t n, size_t start, uint32_t o, data* d, \
                     context* m) {                                                            \
      return vorlo_match_##W(c, s, n, start, o, d, m);                                        \
    }                                                                                         \
    static size_t* ovector(data* d) { return vorlo_get_ovector_pointer_##W(d); }              \
    static uint32_t ovector_count(data* d) { return vorlo_get_ovector_count_##W(d); }         \
    static const CU* mark(data* d) { return vorlo_get_mark_##W(d); }                          \
  };

// The primary template is only declared, so using any width but these three fails to compile.
CONFORMANCE_FAMILY(8, uint8_t)
CONFORMANCE_FAMILY(16, uint16_t)
CONFORMANCE_FAMILY(32, uint32_t)
#undef CONFORMANCE_FAMILY

bool jit_way_on = false;
// Being a set, it counts a pattern compiled many times once per width and option text.
std::set<std::string> jit_refused;  // "width<TAB>what" of each refused pattern

// Success is judged by the size of the JIT code and not by the result of jit_compile. The size
// starts at 0, so a query that writes nothing also counts as a refusal.
template <int W>
void jit_compile_way(typename family<W>::code* code, const std::string& what) {
  if (!jit_way_on) return;
  family<W>::jit_compile(code, VORLO_JIT_COMPLETE | VORLO_JIT_PARTIAL_SOFT | VORLO_JIT_PARTIAL_HARD);
  size_t jit_size = 0;
  family<W>::info(code, VORLO_INFO_JIT_SIZE, &jit_size);
  if (jit_size == 0) jit_refused.insert(std::to_string(W) + "\t" + what);
}

// The three deleters let unique_ptr release library objects on every return path of run_width.
// unique_ptr calls a deleter only for a pointer that is not null.
template <int W>
struct code_deleter {
  void operator()(typename family<W>::code* c) const { family<W>::code_free(c); }
};
template <int W>
struct context_deleter {
  void operator()(typename family<W>::context* c) const { family<W>::context_free(c); }
};
template <int W>
struct data_deleter {
  void operator()(typename family<W>::data* d) const { family<W>::data_free(d); }
};

// Decodes one character starting at units[i] (already validated encoding).
size_t char_length(const std::vector<uint32_t>& units, int width, size_t i) {
  // The first unit alone decides, so i must stand on the start of a character. In 8-bit units 0xe2
  // gives 3; in 16-bit units 0xd83d, a high surrogate, gives 2.
  uint32_t c = units[i];
  if (width == 8) return c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  if (width == 16) return c >= 0xd800 && c < 0xdc00 ? 2 : 1;
  return 1;
}

// Reads a zero-terminated string of units into code points (the mark and the
// names are encoded like the pattern).
std::u32string decode_units(const uint32_t* begin, size_t n, int width, bool utf) {
  std::u32string out;
  for (size_t i = 0; i < n;) {
    uint32_t c = begin[i];
    // Without UTF, and in 32-bit units, each unit is already a code point. Otherwise only ASCII
    // bytes and 16-bit units outside the surrogate range stand for themselves.
    if (!utf || width == 32 || (width == 8 && c < 0x80) ||
        (width == 16 && (c < 0xd800 || c >= 0xe000))) {
      out.push_back(c);
      i++;
    } else if (width == 16) {
      // A high half at the very end is paired with 0xdc00, which adds nothing, so the read stays
      // inside n units.
      uint32_t low = i + 1 < n ? begin[i + 1] : 0xdc00;
      out.push_back(0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
      i += 2;
    } else {
      size_t len = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
      // The shift leaves just the payload bits of the lead byte. For e2 82 ac, len is 3 and the
      // mask 0x0f, so v goes 0x2, 0x82, 0x20ac.
      uint32_t v = c & (0x7f >> len);
      for (size_t k = 1; k < len && i + k < n; k++) v = (v << 6) | (begin[i + k] & 0x3f);
      out.push_back(v);
      i += len;
    }
  }
  return out;
}

// The data pointer must be the callouts vector that run_width registers. It is not emptied between
// the matches of a global run, so the bound below covers the whole run.
template <int W>
int record_callout(typename family<W>::callout_block* b, void* data) {
  auto* out = static_cast<std::vector<std::vector<size_t>>*>(data);
  // A bound on a trace: a match that backtracks long stops being recorded.
  if (out->size() >= 10000) return 0;
  std::vector<size_t> c = {b->cb_number, b->cb_pattern_offset, b->cb_position,   b->cb_match_start,
                           b->cb_flags,  b->cb_last_group,     b->cb_group_limit};
  // Pair 0 is skipped and the rest follow the seven fixed fields. With a group limit of 3, offsets
  // 2 to 5 are copied, the pairs of groups 1 and 2; with 1, nothing is.
  c.insert(c.end(), b->cb_offsets + 2, b->cb_offsets + 2 * b->cb_group_limit);
  out->push_back(std::move(c));
  return 0;
}

template <int W>
run_result run_width(const run_request& rq) {
  using F = family<W>;
  using CU = typename F::unit;
  run_result r;
  std::vector<uint32_t> pattern_units;
  encode_units(rq.pattern, W, rq.utf, &pattern_units);
  encode_units(rq.subject, W, rq.utf, &r.units);
  std::vector<CU> pattern(pattern_units.begin(), pattern_units.end());
  std::vector<CU> subject(r.units.begin(), r.units.end());
  // The added zeros are not part of the lengths passed on, which come from the unit vectors. They
  // also make data() point at a real element when the text is empty.
  pattern.push_back(0);
  subject.push_back(0);
  uint32_t options = rq.compile_options | (rq.utf ? VORLO_UTF : 0);
  int error = 0;
  size_t offset = 0;
  std::unique_ptr<typename F::code, code_deleter<W>> code(
      F::compile(pattern.data(), pattern_units.size(), options, &error, &offset));
  if (!code) {
    // compile_error must end up nonzero on failure, so an error code that is not positive is
    // reported as 1.
    r.compile_error = error > 0 ? error : 1;
    r.error_offset = offset;
    return r;
  }
  // A request with its own JIT options reports the outcome in jit_code and stays out of the
  // refusal list; the process-wide switch only applies to the other requests.
  if (rq.jit_options != 0) {
    F::jit_compile(code.get(), rq.jit_options);
    size_t jit_size = 0;
    F::info(code.get(), VORLO_INFO_JIT_SIZE, &jit_size);
    r.jit_code = jit_size != 0;
  } else if (jit_way_on) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%#x", options);
    jit_compile_way<W>(code.get(), "/" + to_utf8(rq.pattern) + "/ options " + hex);
  }
  F::info(code.get(), VORLO_INFO_CAPTURE_COUNT, &r.capture_count);
  uint32_t name_count = 0, entry_size = 0;
  const CU* table = nullptr;
  F::info(code.get(), VORLO_INFO_NAME_COUNT, &name_count);
  F::info(code.get(), VORLO_INFO_NAME_ENTRY_SIZE, &entry_size);
  F::info(code.get(), VORLO_INFO_NAME_TABLE, &table);
  for (uint32_t i = 0; table && i < name_count; i++) {
    const CU* entry = table + static_cast<size_t>(i) * entry_size;
    // An entry is the group number (two big-endian bytes in 8-bit units, one
    // unit otherwise) followed by the zero-terminated name.
    uint32_t number = W == 8 ? (uint32_t{entry[0]} << 8) | entry[1] : entry[0];
    // In 8-bit units the number fills two units, so bytes 01 02 mean group 258 and the name starts
    // at index 2. The loop below also stops at the end of the entry.
    const CU* name = entry + (W == 8 ? 2 : 1);
    std::vector<uint32_t> name_units;
    for (const CU* p = name; p < entry + entry_size && *p; p++) name_units.push_back(*p);
    r.names.emplace_back(decode_units(name_units.data(), name_units.size(), W, rq.utf), number);
  }
  // Declared after the code, the match data and the context are destroyed before it.
  std::unique_ptr<typename F::data, data_deleter<W>> data(F::data_create(code.get()));
  if (!data) {
    r.match_rc = VORLO_ERROR_NOMEMORY;
    return r;
  }
  std::unique_ptr<typename F::context, context_deleter<W>> context(F::context_create());
  if (!context) {
    r.match_rc = VORLO_ERROR_NOMEMORY;
    return r;
  }
  if (rq.match_limit) F::set_match_limit(context.get(), rq.match_limit);
  if (rq.trace_callouts) F::set_callout(context.get(), record_callout<W>, &r.callouts);
  size_t length = r.units.size();
  size_t start = rq.start_offset;
  uint32_t match_options = 0;
  bool first = true;
  // A start equal to the length is still tried, since an empty match can stand at the end of the
  // subject.
  while (start <= length && r.matches.size() < rq.max_matches) {
    int rc = F::match(code.get(), subject.data(), length, start, match_options | rq.match_options,
                      data.get(), context.get());
    r.match_rc = rc;
    // Matches found earlier are kept, so a global run that ends here has both matches and a
    // match_rc of no match. Any other negative result drops them.
    if (rc == VORLO_ERROR_NOMATCH) break;
    if (rc < 0) {
      r.matches.clear();
      return r;
    }
    size_t* ov = F::ovector(data.get());
    uint32_t pairs = F::ovector_count(data.get());
    // One span for the whole match and one per group; groups that took no part keep the default
    // value.
    match_spans m(r.capture_count + 1);
    for (uint32_t g = 0; g <= r.capture_count && g < pairs; g++) {
      if (ov[2 * g] != VORLO_UNSET) m[g] = span{ov[2 * g], ov[2 * g + 1]};
    }
    // Only the first successful match supplies the mark; later ones in a global run leave it
    // alone.
    if (first) {
      if (const CU* mk = F::mark(data.get())) {
        std::vector<uint32_t> mark_units;
        for (const CU* p = mk; *p; p++) mark_units.push_back(*p);
        r.mark = decode_units(mark_units.data(), mark_units.size(), W, rq.utf);
      }
      first = false;
    }
    r.matches.push_back(m);
    if (!rq.global) break;
    // Perl's //g: the next attempt starts where this match ended; after an
    // empty match, a second empty match at the same place is not allowed. A
    // match whose \K put its start after its end goes on from its start:
    // going on from its end could find the same pair of matches in turn
    // until the cap.
    size_t end = ov[1];
    // For a* on "baaac" the spans are 0-0, 1-4, 4-4 and 5-5: after the empty match at 0 the flag
    // forces the search on to 1, and after 1-4 it is cleared, so the empty match at 4 is allowed.
    match_options = ov[0] == end ? VORLO_NOTEMPTY_ATSTART : 0;
    start = ov[0] > end ? ov[0] : end;
  }
  return r;
}

}  // namespace

// The output is complete even when false is returned; false says that at least one character was
// altered to fit.
bool encode_units(const std::u32string& text, int width, bool utf, std::vector<uint32_t>* out) {
  out->clear();
  bool ok = true;
  for (char32_t c32 : text) {
    uint32_t c = c32;
    if (!utf) {
      uint32_t max = width == 8 ? 0xff : width == 16 ? 0xffff : 0xffffffffu;
      if (c > max) ok = false;
      // Without UTF the high bits are cut off, so U+0141 becomes 0x41 in 8-bit units.
      out->push_back(c & max);
      continue;
    }
    // Surrogates and values past U+10FFFF have no valid UTF form; U+FFFD takes their place so that
    // the result stays well formed.
    if (c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) {
      ok = false;
      c = 0xfffd;
    }
    if (width == 32) {
      out->push_back(c);
    } else if (width == 16) {
      if (c < 0x10000) {
        out->push_back(c);
      } else {
        // U+1F600 less 0x10000 is 0xf600; its upper ten bits give 0xd83d and its lower ten 0xde00.
        out->push_back(0xd800 + ((c - 0x10000) >> 10));
        out->push_back(0xdc00 + ((c - 0x10000) & 0x3ff));
      }
    } else if (c < 0x80) {
      out->push_back(c);
    } else if (c < 0x800) {
      // U+00E9 becomes c3 a9: the upper bits go in the lead byte, the lower six in the
      // continuation byte.
      out->push_back(0xc0 | (c >> 6));
      out->push_back(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out->push_back(0xe0 | (c >> 12));
      out->push_back(0x80 | ((c >> 6) & 0x3f));
      out->push_back(0x80 | (c & 0x3f));
    } else {
      out->push_back(0xf0 | (c >> 18));
      out->push_back(0x80 | ((c >> 12) & 0x3f));
      out->push_back(0x80 | ((c >> 6) & 0x3f));
      out->push_back(0x80 | (c & 0x3f));
    }
  }
  return ok;
}

// Any width other than 16 or 32 runs as 8-bit.
run_result run_engine(const run_request& request, int width) {
  if (width == 16) return run_width<16>(request);
  if (width == 32) return run_width<32>(request);
  return run_width<8>(request);
}

// Counts the characters that start before the offset, so an offset inside a character includes it.
// For the bytes c3 a9 e2 82 ac 78, offset 5 gives 2, and so does offset 3.
size_t unit_to_char(const std::vector<uint32_t>& units, int width, bool utf, size_t offset) {
  if (!utf || width == 32) return offset;
  size_t chars = 0;
  for (size_t i = 0; i < offset && i < units.size(); i += char_length(units, width, i)) chars++;
  return chars;
}

bool has_full_case_fold(char32_t c) {
  // Ranges of the status-F entries of CaseFolding.txt (Unicode 14.0.0).
  static constexpr char32_t ranges[][2] = {
      {0xDF, 0xDF},     {0x130, 0x130},   {0x149, 0x149},   {0x1F0, 0x1F0},   {0x390, 0x390},
      {0x3B0, 0x3B0},   {0x587, 0x587},   {0x1E96, 0x1E9A}, {0x1E9E, 0x1E9E}, {0x1F50, 0x1F50},
      {0x1F52, 0x1F52}, {0x1F54, 0x1F54}, {0x1F56, 0x1F56}, {0x1F80, 0x1FAF}, {0x1FB2, 0x1FB4},
      {0x1FB6, 0x1FB7}, {0x1FBC, 0x1FBC}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FC7}, {0x1FCC, 0x1FCC},
      {0x1FD2, 0x1FD3}, {0x1FD6, 0x1FD7}, {0x1FE2, 0x1FE4}, {0x1FE6, 0x1FE7}, {0x1FF2, 0x1FF4},
      {0x1FF6, 0x1FF7}, {0x1FFC, 0x1FFC}, {0xFB00, 0xFB06}, {0xFB13, 0xFB17}};
  // Both ends of a range belong to it. U+00DF, which folds to "ss", is found in the first one.
  for (const auto& r : ranges)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

// Switching off keeps the refusals gathered so far: jit_refused_count still counts them, but
// report_jit_refusals prints nothing.
void set_jit_way(bool on) {
  jit_way_on = on;
}
bool jit_way() {
  return jit_way_on;
}
// These overloads give code compiled outside run_width the same treatment; the caller still owns
// the code.
void jit_for_way(vorlo_code_8* code, const std::string& what) {
  jit_compile_way<8>(code, what);
}
void jit_for_way(vorlo_code_16* code, const std::string& what) {
  jit_compile_way<16>(code, what);
}
void jit_for_way(vorlo_code_32* code, const std::string& what) {
  jit_compile_way<32>(code, what);
}
size_t jit_refused_count() {
  return jit_refused.size();
}
void report_jit_refusals(const char* runner, size_t examples) {
  if (!jit_way_on) return;
  std::printf("%s: the JIT refused %zu pattern(s) (matched by the interpreter)", runner,
              jit_refused.size());
  size_t shown = 0;
  // Examples come in string order, so 16-bit entries precede 32-bit and 8-bit ones. Splitting at
  // the first tab is enough, as the width before it has none and later tabs belong to the pattern
  // text.
  for (const std::string& r : jit_refused) {
    if (shown++ == examples) break;
    std::printf("%s %s-bit %s", shown == 1 ? ":" : ";", r.substr(0, r.find('\t')).c_str(),
                r.substr(r.find('\t') + 1).c_str());
  }
  std::printf("\n");
}

// Characters that UTF-8 cannot hold come out as U+FFFD, the bytes ef bf bd, without any sign to
// the caller.
std::string to_utf8(const std::u32string& text) {
  std::vector<uint32_t> units;
  encode_units(text, 8, true, &units);
  return std::string(units.begin(), units.end());
}

}  // namespace conformance
