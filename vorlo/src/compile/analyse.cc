// The tree questions of analyse.h: empty-match, fixed-length and
// minimum-length walks over the parsed form. Covered by
// tests/unit/compile_study.cc.
#include "compile/analyse.h"

#include "format/opcodes.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {
bool is_zero_width_single(uint16_t op) {
  switch (op) {
    case op_start_of_subject:
    case op_start_of_match:
    case op_keep_out:
    case op_not_word_boundary:
    case op_word_boundary:
    case op_end_before_newline:
    case op_end_of_subject:
    case op_dollar:
    case op_dollar_multiline:
    case op_circumflex:
    case op_circumflex_multiline:
    case op_prune:
    case op_skip:
    case op_then:
    case op_commit:
    case op_fail:
      return true;
  }
  return false;
}

bool is_assertion(uint16_t op) {
  return op >= op_assert_ahead && op <= op_assert_behind_nonatomic;
}
}  // namespace

template <class CU>
bool can_be_empty(const parsed<CU>& t, int32_t idx, bool chain) {
  for (; idx >= 0; idx = chain ? t.nodes[idx].next : -1) {
    const node& x = t.nodes[idx];
    bool empty = false;
    switch (x.kind) {
      case nk::lit:
      case nk::prop:
      case nk::cls:
        empty = false;
        break;
      case nk::single:
        empty = is_zero_width_single(x.op);
        if (x.op == op_fail) empty = false;
        break;
      case nk::repeat:
        empty = x.a == 0 || can_be_empty(t, x.child, false);
        break;
      case nk::group: {
        if (is_assertion(x.op)) {
          empty = true;
          break;
        }
        if (x.op == op_conditional) {
          // A condition with one branch can take the empty "no" branch.
          int32_t alt = x.child;
          int nalts = 0;
          empty = false;
          for (; alt >= 0; alt = t.nodes[alt].next, nalts++) {
            int32_t first = t.nodes[alt].child;
            if (nalts == 0 && first >= 0) first = t.nodes[first].next;  // skip the condition
            if (can_be_empty(t, first, true)) empty = true;
          }
          if (nalts < 2) empty = true;
          break;
        }
        for (int32_t alt = x.child; alt >= 0; alt = t.nodes[alt].next)
          if (can_be_empty(t, t.nodes[alt].child, true)) {
            empty = true;
            break;
          }
        break;
      }
      case nk::backref:
      case nk::recurse:
        empty = true;
        break;
      default:
        empty = true;
        break;
    }
    if (!empty) return false;
    if (!chain) return true;
  }
  return true;
}

namespace {

// A call inside a lookbehind has the length of the group it calls. The
// walk follows calls, so it is bounded twice: in depth (the frames on the
// C++ stack stay within those that group nesting alone allows) and in the
// number of calls followed (each can fan out into more).
constexpr int max_length_depth = 1000;
constexpr int max_calls_followed = 1000;

struct length_walk {
  int depth = 0;
  int calls = 0;
};

template <class CU>
cerr chain_length(const parsed<CU>& t, int32_t idx, bool utf, uint32_t* length, size_t* where,
                  length_walk& w);

// The length of a group's alternatives, when they all have one and the same.
template <class CU>
cerr group_length(const parsed<CU>& t, const node& x, bool utf, uint32_t* length, size_t* where,
                  length_walk& w) {
  bool first = true;
  uint32_t glen = 0;
  for (int32_t alt = x.child; alt >= 0; alt = t.nodes[alt].next) {
    uint32_t l;
    cerr e = chain_length(t, t.nodes[alt].child, utf, &l, where, w);
    if (e != cerr::none) return e;
    if (!first && l != glen) {
      *where = x.end;
      return cerr::lookbehind_not_fixed_length;
    }
    glen = l;
    first = false;
  }
  *length = glen;
  return cerr::none;
}

template <class CU>
cerr chain_length(const parsed<CU>& t, int32_t idx, bool utf, uint32_t* length, size_t* where,
                  length_walk& w) {
  if (++w.depth > max_length_depth) {
    *where = idx >= 0 ? t.nodes[idx].end : 0;
    return cerr::lookbehind_not_fixed_length;
  }
  uint64_t total = 0;
  for (; idx >= 0; idx = t.nodes[idx].next) {
    const node& x = t.nodes[idx];
    uint32_t len = 0;
    switch (x.kind) {
      case nk::lit:
      case nk::prop:
      case nk::cls:
        len = 1;
        break;
      case nk::single:
        if (x.op == op_any_newline || x.op == op_grapheme_cluster) {
          *where = x.end;
          return cerr::lookbehind_not_fixed_length;
        }
        if (x.op == op_any_code_unit && utf) {
          *where = x.end;
          return cerr::lookbehind_backslash_c;
        }
        len = is_zero_width_single(x.op) ? 0 : 1;
        break;
      case nk::repeat: {
        const node& c = t.nodes[x.child];
        if (c.kind == nk::group && is_assertion(c.op)) break;
        if (c.kind == nk::single && is_zero_width_single(c.op)) break;
        if (x.a != x.b) {
          *where = x.end;
          return cerr::lookbehind_not_fixed_length;
        }
        uint32_t inner;
        // The repeated item alone (its `next` is always -1).
        cerr e = chain_length(t, x.child, utf, &inner, where, w);
        if (e != cerr::none) return e;
        len = static_cast<uint32_t>(uint64_t(inner) * x.a > 0xffffffu ? 0xffffffu : inner * x.a);
        break;
      }
      case nk::group: {
        if (is_assertion(x.op)) break;
        if (x.op == op_conditional) {
          *where = x.end;
          return cerr::lookbehind_not_fixed_length;
        }
        cerr e = group_length(t, x, utf, &len, where, w);
        if (e != cerr::none) return e;
        break;
      }
      case nk::recurse: {
        // A call of the whole pattern has no fixed length; a call that leads
        // back to itself runs into the bounds of the walk.
        int32_t g = x.a > 0 && x.a < t.cap_nodes.size() ? t.cap_nodes[x.a] : -1;
        cerr e = g >= 0 && ++w.calls <= max_calls_followed
                     ? group_length(t, t.nodes[g], utf, &len, where, w)
                     : cerr::lookbehind_not_fixed_length;
        if (e == cerr::lookbehind_not_fixed_length) *where = x.end;
        if (e != cerr::none) return e;
        break;
      }
      case nk::backref:
        *where = x.end;
        return cerr::lookbehind_not_fixed_length;
      default:
        len = 0;
        break;
    }
    total += len;
    if (total > 65535) {
      *where = x.end;
      return cerr::lookbehind_too_long;
    }
  }
  *length = static_cast<uint32_t>(total);
  w.depth--;
  return cerr::none;
}

}  // namespace

template <class CU>
cerr fixed_length(const parsed<CU>& t, int32_t idx, bool utf, uint32_t* length, size_t* where) {
  length_walk w;
  return chain_length(t, idx, utf, length, where, w);
}

template <class CU>
uint32_t min_length(const parsed<CU>& t, int32_t idx, int depth) {
  uint64_t total = 0;
  for (; idx >= 0 && total < 65535; idx = t.nodes[idx].next) {
    const node& x = t.nodes[idx];
    switch (x.kind) {
      case nk::lit:
      case nk::prop:
      case nk::cls:
        total += 1;
        break;
      case nk::single:
        if (!is_zero_width_single(x.op)) total += 1;
        break;
      case nk::repeat:
        if (x.a > 0) {
          // The repeated item alone: a repeat's child has no `next`.
          total += uint64_t(min_length(t, x.child, depth)) * x.a;
        }
        break;
      case nk::group: {
        if (is_assertion(x.op)) break;
        uint32_t best = 0xffffffffu;
        int nalts = 0;
        for (int32_t alt = x.child; alt >= 0; alt = t.nodes[alt].next, nalts++) {
          int32_t first = t.nodes[alt].child;
          if (x.op == op_conditional && nalts == 0 && first >= 0) first = t.nodes[first].next;
          uint32_t l = min_length(t, first, depth + 1);
          if (l < best) best = l;
        }
        if (x.op == op_conditional && nalts < 2) best = 0;
        // A DEFINE group matches nothing and consumes nothing.
        if (x.op == op_conditional && x.child >= 0) {
          int32_t c0 = t.nodes[x.child].child;
          if (c0 >= 0 && t.nodes[c0].kind == nk::cond_bool && t.nodes[c0].op == op_define) best = 0;
        }
        if (best != 0xffffffffu) total += best;
        break;
      }
      case nk::accept:
        // Nothing after an ACCEPT needs to match.
        return total > 65535 ? 65535 : static_cast<uint32_t>(total);
      default:
        break;
    }
  }
  return total > 65535 ? 65535 : static_cast<uint32_t>(total);
}

#define VORLO_INSTANTIATE(CU)                                                           \
  template bool can_be_empty<CU>(const parsed<CU>&, int32_t, bool);                     \
  template cerr fixed_length<CU>(const parsed<CU>&, int32_t, bool, uint32_t*, size_t*); \
  template uint32_t min_length<CU>(const parsed<CU>&, int32_t, int);
VORLO_INSTANTIATE(uint8_t)
VORLO_INSTANTIATE(uint16_t)
VORLO_INSTANTIATE(uint32_t)
#undef VORLO_INSTANTIATE

}  // namespace vorlo::compile
