// The character tables the compiler uses when the compile context names
// none: the C locale's, built at compile time.
#ifndef VORLO_COMPILE_DEFAULT_TABLES_H
#define VORLO_COMPILE_DEFAULT_TABLES_H

#include <cstdint>

namespace vorlo::compile {

const uint8_t* default_tables();

}  // namespace vorlo::compile

#endif
