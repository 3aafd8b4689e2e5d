// Internal hooks of the serialisation format for tests that need to forge
// data: a test changes bytes of a serialised block and reseals it, so that
// the checks behind the checksum (the structural check of each block) are
// exercised too.
#ifndef VORLO_SERVICES_SERIALIZE_H
#define VORLO_SERVICES_SERIALIZE_H

#include <cstddef>
#include <cstdint>

namespace vorlo {

// Recomputes and stores the checksum of serialised data whose header is
// intact. Returns false when the header's total length does not fit.
bool reseal_serialized(uint8_t* bytes, size_t length);

}  // namespace vorlo

#endif
