#!/usr/bin/env python3
"""Writes the Unicode lookup tables of vorlo from the UCD 14.0.0 text files.

Usage: gen_ucd_tables.py [OUTPUT_DIR]
  OUTPUT_DIR defaults to vorlo/src/unicode/tables beside this script's folder.

Every input file's SHA-256 is checked against ucd-14.0.0/SHA256SUMS first; a
mismatch stops the run before anything is written. The output depends only on
the data, so running it again reproduces the committed files byte for byte.

Outputs:
  ucd_data.h     numbering of every property value (shared by the library and
                 the driver), record layout, table declarations
  ucd_tables.cc  the two-stage per-code-point lookup and its side tables
  ucd_names.h    the property name table used for \\p{...} and by the driver

Lookup: record_index = stage2[stage1[c >> SHIFT] * BLOCK + (c & (BLOCK - 1))];
each record holds all per-code-point properties, and identical blocks of
stage 2 are stored once.
"""

import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "ucd-14.0.0")
VERSION = "14.0.0"
MAX_CP = 0x110000
SHIFT = 7
BLOCK = 1 << SHIFT

GENERATOR = "vorlo/tools/gen_ucd_tables.py"
COMMAND = "python3 vorlo/tools/gen_ucd_tables.py"


def fail(msg):
    sys.stderr.write("gen_ucd_tables: " + msg + "\n")
    sys.exit(1)


def check_sums():
    path = os.path.join(DATA, "SHA256SUMS")
    with open(path, encoding="ascii") as f:
        lines = [l.split() for l in f if l.strip()]
    for digest, name in lines:
        with open(os.path.join(DATA, name), "rb") as g:
            got = hashlib.sha256(g.read()).hexdigest()
        if got != digest:
            fail("checksum mismatch for " + name)
    return [name for _, name in lines]


def data_lines(name):
    """Yields (first, last, fields) for each data line of a UCD file."""
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            r = fields[0]
            if ".." in r:
                a, b = r.split("..")
                yield int(a, 16), int(b, 16), fields[1:]
            else:
                c = int(r, 16)
                yield c, c, fields[1:]


def loose(name):
    return name.lower().replace(" ", "").replace("-", "").replace("_", "")


# ---------------------------------------------------------------------------
# Fixed numberings.

GC_GROUPS = ["c", "l", "m", "n", "p", "s", "z"]
GC_NAMES = ["cc", "cf", "cn", "co", "cs", "ll", "lm", "lo", "lt", "lu", "mc", "me",
            "mn", "nd", "nl", "no", "pc", "pd", "pe", "pf", "pi", "po", "ps", "sc",
            "sk", "sm", "so", "zl", "zp", "zs"]
BIDI_NAMES = ["al", "an", "b", "bn", "cs", "en", "es", "et", "fsi", "l", "lre", "lri",
              "lro", "nsm", "on", "pdf", "pdi", "r", "rle", "rli", "rlo", "s", "ws"]
# Grapheme break values: the UAX #29 classes actually used, plus
# Extended_Pictographic folded in (every such code point is Other otherwise).
GBP_NAMES = ["other", "cr", "lf", "control", "extend", "zwj", "regional_indicator",
             "prepend", "spacing_mark", "l", "v", "t", "lv", "lvt",
             "extended_pictographic"]
GBP_FROM_UCD = {"Other": "other", "CR": "cr", "LF": "lf", "Control": "control",
                "Extend": "extend", "ZWJ": "zwj",
                "Regional_Indicator": "regional_indicator", "Prepend": "prepend",
                "SpacingMark": "spacing_mark", "L": "l", "V": "v", "T": "t",
                "LV": "lv", "LVT": "lvt"}

# The binary properties offered, by UCD long name, in the order their numbers
# are given: the first three are bound, the rest follow alphabetically.
BINARY_FIRST = ["ASCII", "ASCII_Hex_Digit", "Alphabetic"]
BINARY_REST = sorted([
    "Bidi_Control", "Bidi_Mirrored", "Cased", "Case_Ignorable",
    "Changes_When_Casefolded", "Changes_When_Casemapped", "Changes_When_Lowercased",
    "Changes_When_Titlecased", "Changes_When_Uppercased", "Dash",
    "Default_Ignorable_Code_Point", "Deprecated", "Diacritic", "Emoji_Modifier_Base",
    "Emoji_Component", "Emoji_Modifier", "Emoji", "Emoji_Presentation", "Extender",
    "Extended_Pictographic", "Grapheme_Base", "Grapheme_Extend", "Grapheme_Link",
    "Hex_Digit", "ID_Continue", "Ideographic", "ID_Start", "IDS_Binary_Operator",
    "IDS_Trinary_Operator", "Join_Control", "Logical_Order_Exception", "Lowercase",
    "Math", "Noncharacter_Code_Point", "Pattern_Syntax", "Pattern_White_Space",
    "Prepended_Concatenation_Mark", "Quotation_Mark", "Radical", "Regional_Indicator",
    "Soft_Dotted", "Sentence_Terminal", "White_Space", "Terminal_Punctuation",
    "Unified_Ideograph", "Uppercase", "Variation_Selector", "XID_Continue",
    "XID_Start"], key=loose)
BINARY = BINARY_FIRST + BINARY_REST
SCRIPT_FIRST = ["Latin", "Greek", "Cyrillic", "Arabic"]

# Property types of \p items; the numbers are part of the compiled format.
PT_NAMES = ["any", "cased_letter", "gc_group", "gc", "script", "script_ext", "alnum",
            "space", "posix_space", "word", "caseless_set", "ucn", "bidi", "binary",
            "graph", "print", "punct"]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        HERE, "..", "src", "unicode", "tables")
    check_sums()

    # --- aliases -----------------------------------------------------------
    script_aliases = {}  # long name -> [long, short, extra...]
    for line in open(os.path.join(DATA, "PropertyValueAliases.txt"), encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        f = [x.strip() for x in line.split(";")]
        if f[0] == "sc":
            script_aliases[f[2]] = [f[2], f[1]] + f[3:]
    prop_aliases = {}  # long name -> [short, long, extra...]
    for line in open(os.path.join(DATA, "PropertyAliases.txt"), encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        f = [x.strip() for x in line.split(";")]
        prop_aliases[f[1]] = f
    prop_aliases["ASCII"] = ["ASCII", "ASCII"]

    # --- per code point ----------------------------------------------------
    gc = [None] * MAX_CP
    for a, b, f in data_lines("extracted/DerivedGeneralCategory.txt"):
        v = GC_NAMES.index(f[0].lower())
        for c in range(a, b + 1):
            gc[c] = v
    if None in gc:
        fail("general category does not cover every code point")

    used_scripts = set()
    script_of = ["Unknown"] * MAX_CP
    for a, b, f in data_lines("Scripts.txt"):
        used_scripts.add(f[0])
        for c in range(a, b + 1):
            script_of[c] = f[0]
    used_scripts.add("Unknown")
    short_to_long = {v[1]: k for k, v in script_aliases.items()}
    scx_of = [None] * MAX_CP
    scx_scripts = set()
    for a, b, f in data_lines("ScriptExtensions.txt"):
        names = tuple(short_to_long[s] for s in f[0].split())
        scx_scripts.update(names)
        for c in range(a, b + 1):
            scx_of[c] = names
    rest = sorted((s for s in used_scripts if s not in SCRIPT_FIRST), key=loose)
    scripts = SCRIPT_FIRST + rest
    script_num = {s: i for i, s in enumerate(scripts)}

    bidi = [None] * MAX_CP
    for a, b, f in data_lines("extracted/DerivedBidiClass.txt"):
        v = BIDI_NAMES.index(f[0].lower())
        for c in range(a, b + 1):
            bidi[c] = v
    bidi = [BIDI_NAMES.index("l") if v is None else v for v in bidi]

    gbp = [0] * MAX_CP
    for a, b, f in data_lines("auxiliary/GraphemeBreakProperty.txt"):
        v = GBP_NAMES.index(GBP_FROM_UCD[f[0]])
        for c in range(a, b + 1):
            gbp[c] = v

    bits = [0] * MAX_CP
    bin_num = {p: i for i, p in enumerate(BINARY)}
    for name in ["PropList.txt", "DerivedCoreProperties.txt", "emoji/emoji-data.txt",
                 "extracted/DerivedBinaryProperties.txt"]:
        for a, b, f in data_lines(name):
            if f[0] in bin_num and (len(f) == 1 or f[1] in ("Y", "Yes")):
                m = 1 << bin_num[f[0]]
                for c in range(a, b + 1):
                    bits[c] |= m
    for c in range(0x80):
        bits[c] |= 1 << bin_num["ASCII"]
    for p in BINARY:
        m = 1 << bin_num[p]
        if not any(x & m for x in bits):
            fail("binary property without code points: " + p)
    ep = 1 << bin_num["Extended_Pictographic"]
    for c in range(MAX_CP):
        if bits[c] & ep:
            if gbp[c] != 0:
                fail("Extended_Pictographic with a grapheme break class: %04X" % c)
            gbp[c] = GBP_NAMES.index("extended_pictographic")

    # --- case folding and caseless sets ------------------------------------
    fold = list(range(MAX_CP))
    upper = {}
    for a, b, f in data_lines("UnicodeData.txt"):
        if f[11]:
            upper[a] = int(f[11], 16)
    sets = []          # in order of creation
    set_of = {}        # folding target -> index into sets
    members = {}       # folding target -> sorted members
    for a, _, f in data_lines("CaseFolding.txt"):
        if f[0] not in ("C", "S"):
            continue
        t = int(f[1], 16)
        fold[a] = t
        m = members.setdefault(t, [t])
        m.append(a)
        m.sort()
        if len(m) == 3:
            set_of[t] = len(sets)
            sets.append(t)
    caseless = [-1]
    set_index = {}
    for t in sets:
        set_index[t] = len(caseless)
        caseless.extend(members[t])
        caseless.append(-1)
    caseset = [0] * MAX_CP
    for t in sets:
        for c in members[t]:
            caseset[c] = set_index[t]
    other = list(range(MAX_CP))
    for c in range(MAX_CP):
        if fold[c] != c:
            other[c] = fold[c]
        elif c in members:
            cands = [x for x in members[c] if x != c]
            u = upper.get(c)
            other[c] = u if u in cands else cands[0]

    # --- records and stages ------------------------------------------------
    bprop_sets = {0: 0}
    bprop_list = [0]
    scx_sets = {(): 0}
    scx_list = [()]
    rec_index = {}
    records = []
    per_cp = [0] * MAX_CP
    for c in range(MAX_CP):
        bp = bprop_sets.get(bits[c])
        if bp is None:
            bp = bprop_sets[bits[c]] = len(bprop_list)
            bprop_list.append(bits[c])
        sx = 0
        if scx_of[c] is not None:
            key = tuple(sorted(script_num[s] for s in scx_of[c]))
            sx = scx_sets.get(key)
            if sx is None:
                sx = scx_sets[key] = len(scx_list)
                scx_list.append(key)
        if fold[c] != c and fold[c] != other[c]:
            fail("fold differs from other case at %04X" % c)
        rec = (gc[c], script_num[script_of[c]], bidi[c], gbp[c], sx, bp, caseset[c],
               1 if fold[c] != c else 0, other[c] - c)
        r = rec_index.get(rec)
        if r is None:
            r = rec_index[rec] = len(records)
            records.append(rec)
        per_cp[c] = r
    blocks = {}
    block_list = []
    stage1 = []
    for start in range(0, MAX_CP, BLOCK):
        blk = tuple(per_cp[start:start + BLOCK])
        i = blocks.get(blk)
        if i is None:
            i = blocks[blk] = len(block_list)
            block_list.append(blk)
        stage1.append(i)
    # Field widths of the record and of the stage tables.
    if max(len(records), len(bprop_list), len(scx_list), len(block_list)) > 0xFFFF:
        fail("too many distinct records")
    if len(caseless) > 0xFF or len(scripts) > 0xFF or len(BINARY) > 64:
        fail("a value outgrows its record field")

    # --- name table --------------------------------------------------------
    names = {}  # name -> (type, value)

    def add(name, t, v):
        if name in names and names[name] != (t, v):
            fail("name clash: " + name)
        names[name] = (t, v)

    add("any", 0, 0)
    add("l&", 1, 0)
    add("lc", 1, 0)
    for i, g in enumerate(GC_GROUPS):
        add(g, 2, i)
    for i, g in enumerate(GC_NAMES):
        add(g, 3, i)
    for s in scripts:
        t = 5 if s in scx_scripts else 4
        for n in script_aliases[s]:
            add(loose(n), t, script_num[s])
    add("xan", 6, 0)
    add("xsp", 7, 0)
    add("xps", 8, 0)
    add("xwd", 9, 0)
    add("xuc", 11, 0)
    for i, b in enumerate(BIDI_NAMES):
        add("bidi" + b, 12, i)
    for p in BINARY:
        for n in prop_aliases[p]:
            add(loose(n), 13, bin_num[p])
    name_list = sorted(names.items(), key=lambda kv: kv[0].encode())

    # --- output ------------------------------------------------------------
    def header(comment):
        return ("// Generated by %s from the Unicode Character Database %s.\n"
                "// Do not edit: regenerate with `%s` (or the CMake target\n"
                "// vorlo_ucd_tables). %s\n"
                "// Unicode data (c) Unicode, Inc.; licence in vorlo/tools/ucd-14.0.0/LICENSE.txt.\n"
                % (GENERATOR, VERSION, COMMAND, comment))

    def ident(s):
        return loose(s)

    h = [header("Property numbering and table declarations."),
         "#ifndef VORLO_UNICODE_TABLES_UCD_DATA_H\n",
         "#define VORLO_UNICODE_TABLES_UCD_DATA_H\n\n",
         "#include <cstdint>\n\n",
         "namespace vorlo::ucd {\n\n",
         'inline constexpr char unicode_version[] = "%s";\n\n' % VERSION]

    def enum(name, items, comment):
        h.append("// %s\n" % comment)
        h.append("enum %s : std::uint8_t {\n" % name)
        for i, it in enumerate(items):
            h.append("  %s = %d,\n" % (it, i))
        h.append("};\n")
        h.append("inline constexpr int %s_count = %d;\n\n" % (name, len(items)))

    enum("property_type", ["pt_" + n for n in PT_NAMES],
         "Property types of \\p items (part of the compiled format).")
    enum("gc_group", ["gcg_" + n for n in GC_GROUPS], "General category groups.")
    enum("general_category", ["gc_" + n for n in GC_NAMES], "General categories.")
    enum("script", ["sc_" + ident(s) for s in scripts],
         "Scripts: the first four are bound, the rest in alphabetical order.")
    enum("bidi_class", ["bidi_" + n for n in BIDI_NAMES], "Bidi classes.")
    enum("grapheme_break", ["gb_" + n for n in GBP_NAMES],
         "Grapheme break classes of UAX #29, Extended_Pictographic included.")
    h.append("// Binary properties: the first three are bound, the rest alphabetical.\n")
    h.append("enum binary_property : std::uint8_t {\n")
    for i, p in enumerate(BINARY):
        h.append("  bp_%s = %d,\n" % (ident(p), i))
    h.append("};\n")
    h.append("inline constexpr int binary_property_count = %d;\n\n" % len(BINARY))
    h.append("// General category group of each general category.\n")
    h.append("inline constexpr std::uint8_t gc_group_of[general_category_count] = {\n")
    h.append("    " + ", ".join("gcg_" + n[0] for n in GC_NAMES) + "};\n\n")
    h.append("""// One record per distinct combination of properties (16 bytes). other_case
// is a delta from the code point; a code point that folds (simple case
// folding) always folds to its other case, so one flag stands for the fold.
// caseless_set is 0 or the index of the code point's list in caseless_sets.
struct record {
  std::uint8_t general_category;
  std::uint8_t script;
  std::uint8_t bidi_class;
  std::uint8_t grapheme_break;
  std::uint16_t script_extensions;  // 0: just the script; else index into scx_sets
  std::uint16_t binary_properties;  // index into binary_sets
  std::uint8_t caseless_set;
  std::uint8_t folds;  // 1: case_fold(c) == other_case(c), else c folds to itself
  std::int32_t other_case;
};

inline constexpr int stage_shift = %d;
inline constexpr int block_size = 1 << stage_shift;
inline constexpr int record_count = %d;
inline constexpr int block_count = %d;
inline constexpr int scx_set_count = %d;
inline constexpr int scx_words = %d;
inline constexpr int binary_set_count = %d;
inline constexpr int caseless_sets_size = %d;

extern const std::uint16_t stage1[0x110000 >> stage_shift];
extern const std::uint16_t stage2[block_count * block_size];
extern const record records[record_count];
// Script_Extensions sets as bitmaps over script numbers.
extern const std::uint64_t scx_sets[scx_set_count][scx_words];
extern const std::uint64_t binary_sets[binary_set_count];
// Lists of code points that are all case variants of each other, each ended
// by -1; entry 0 is -1 on its own.
extern const std::int32_t caseless_sets[caseless_sets_size];

}  // namespace vorlo::ucd

#endif
""" % (SHIFT, len(records), len(block_list), len(scx_list), (len(scripts) + 63) // 64,
       len(bprop_list), len(caseless)))

    words = (len(scripts) + 63) // 64
    t = [header("Two-stage per-code-point lookup."),
         '#include "unicode/tables/ucd_data.h"\n\n',
         "namespace vorlo::ucd {\n\n"]

    def array(decl, values, per_line, fmt):
        t.append(decl + " = {\n")
        for i in range(0, len(values), per_line):
            t.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",\n")
        t.append("};\n\n")

    array("const std::uint16_t stage1[0x110000 >> stage_shift]", stage1, 16, str)
    flat = [x for blk in block_list for x in blk]
    array("const std::uint16_t stage2[block_count * block_size]", flat, 16, str)
    t.append("const record records[record_count] = {\n")
    for r in records:
        t.append("    {%d, %d, %d, %d, %d, %d, %d, %d, %d},\n" % r)
    t.append("};\n\n")
    t.append("const std::uint64_t scx_sets[scx_set_count][scx_words] = {\n")
    for key in scx_list:
        w = [0] * words
        for s in key:
            w[s // 64] |= 1 << (s % 64)
        t.append("    {" + ", ".join("0x%016xu" % x for x in w) + "},\n")
    t.append("};\n\n")
    array("const std::uint64_t binary_sets[binary_set_count]", bprop_list, 4,
          lambda v: "0x%016xu" % v)
    array("const std::int32_t caseless_sets[caseless_sets_size]", caseless, 8,
          lambda v: "-1" if v < 0 else "0x%04x" % v)
    t.append("}  // namespace vorlo::ucd\n")

    n = [header("Property names for \\p{...}, sorted by name."),
         "#ifndef VORLO_UNICODE_TABLES_UCD_NAMES_H\n",
         "#define VORLO_UNICODE_TABLES_UCD_NAMES_H\n\n",
         "#include <cstdint>\n\n",
         "namespace vorlo::ucd {\n\n",
         "// Names are lower case without spaces, hyphens or underscores, stored one\n",
         "// after another, each ended by a zero byte, in the order of the entries.\n",
         "inline constexpr char property_names[] =\n"]
    offsets = []
    pos = 0
    for name, _ in name_list:
        offsets.append(pos)
        n.append('    "%s\\0"\n' % name)
        pos += len(name) + 1
    n[-1] = n[-1].rstrip("\n") + ";\n\n"
    n.append("struct property_name_entry {\n"
             "  std::uint16_t name_offset;\n"
             "  std::uint16_t type;\n"
             "  std::uint16_t value;\n"
             "};\n\n")
    n.append("inline constexpr int property_name_count = %d;\n\n" % len(name_list))
    n.append("inline constexpr property_name_entry property_name_entries[] = {\n")
    for (name, (ty, v)), off in zip(name_list, offsets):
        n.append("    {%d, %d, %d},  // %s\n" % (off, ty, v, name))
    n.append("};\n\n}  // namespace vorlo::ucd\n\n#endif\n")

    os.makedirs(out_dir, exist_ok=True)
    for fname, parts in (("ucd_data.h", h), ("ucd_tables.cc", t), ("ucd_names.h", n)):
        with open(os.path.join(out_dir, fname), "w", encoding="ascii", newline="\n") as f:
            f.write("".join(parts))

    size = (len(stage1) * 2 + len(flat) * 2 + len(records) * 16 +
            len(scx_list) * words * 8 + len(bprop_list) * 8)
    sys.stderr.write("gen_ucd_tables: %d records, %d blocks, %d scx sets, %d binary sets, "
                     "%d names, %d bytes\n" % (len(records), len(block_list), len(scx_list),
                                               len(bprop_list), len(name_list), size))


if __name__ == "__main__":
    main()
