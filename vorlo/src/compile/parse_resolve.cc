// After the pass: references by name become group numbers, and every
// reference is checked against the groups that exist.
#include "compile/parse_internal.h"

namespace vorlo::compile {

// Names are found through a hash table of name_slots slots (more than twice
// the largest number of names, so probing stays short); a slot holds the
// name's index plus one.
template <class CU>
uint32_t parser<CU>::name_hash(size_t at, size_t len) const {
  uint32_t h = 2166136261u;
  for (size_t k = 0; k < len; k++) h = (h ^ static_cast<uint32_t>(p_[at + k])) * 16777619u;
  return h & (name_slots - 1);
}

template <class CU>
int32_t parser<CU>::find_name(size_t at, size_t len) const {
  if (name_table_.empty()) return -1;
  for (uint32_t h = name_hash(at, len);; h = (h + 1) & (name_slots - 1)) {
    int32_t k = name_table_[h];
    if (k == 0) return -1;
    const group_name& g = out_.names[k - 1];
    if (g.length == len && same_name(g.offset, at, len)) return k - 1;
  }
}

template <class CU>
bool parser<CU>::remember_name(size_t index) {
  if (name_table_.empty() && !name_table_.resize(name_slots)) return false;
  const group_name& g = out_.names[index];
  uint32_t h = name_hash(g.offset, g.length);
  while (name_table_[h] != 0) h = (h + 1) & (name_slots - 1);
  name_table_[h] = static_cast<int32_t>(index + 1);
  return true;
}

template <class CU>
bool parser<CU>::same_name(size_t a, size_t b, size_t len) const {
  for (size_t k = 0; k < len; k++)
    if (p_[a + k] != p_[b + k]) return false;
  return true;
}

template <class CU>
bool parser<CU>::resolve() {
  uint32_t captures = out_.facts.capture_count;
  for (size_t i = 0; i < out_.nodes.size(); i++) {
    node& x = out_.nodes[i];
    if (x.kind != nk::backref && x.kind != nk::recurse && x.kind != nk::cond_ref &&
        x.kind != nk::cond_rec)
      continue;
    if (x.flags & nf_named) {
      int32_t k = find_name(x.b, x.c);
      if (k < 0) return fail(cerr::bad_name_reference, x.end);
      x.a = out_.names[k].number;
      // With duplicate names a back reference may use any of the groups.
      if (x.kind == nk::backref && duplicate_names_)
        for (size_t j = 0; j < out_.names.size(); j++) {
          const group_name& g = out_.names[j];
          if (g.length == x.c && g.number > out_.facts.max_backref && same_name(g.offset, x.b, x.c))
            out_.facts.max_backref = g.number;
        }
    } else if (x.kind == nk::cond_rec) {
      if (!(x.flags & nf_any_recursion) && x.a > captures)
        return fail(cerr::bad_subpattern_reference, x.end);
      continue;
    } else if (x.kind == nk::cond_ref) {
      // A condition on a group that does not exist is simply false.
      continue;
    } else if (x.a > captures && !(x.kind == nk::recurse && x.a == 0)) {
      return fail(cerr::bad_subpattern_reference, x.end);
    }
    if (x.kind == nk::backref && x.a > out_.facts.max_backref) out_.facts.max_backref = x.a;
  }
  return true;
}

template class parser<uint8_t>;
template class parser<uint16_t>;
template class parser<uint32_t>;

}  // namespace vorlo::compile
