// The shared library is the static archive linked whole; this file only
// gives the target a source of its own. The export list is vorlo.map.
