// The few pieces of run state the output helpers read, behind one seam so
// that the printers do not depend on the whole driver.
#pragma once

// True while a pattern's own character tables are in force; the C library's
// printable test in the current locale then decides what prints as itself.
bool output_tables_in_force();
