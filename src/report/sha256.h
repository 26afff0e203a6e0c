// SHA-256 of a byte string, as a lower-case hex text: each erasure report carries the hash of
// the one before it. Self-contained (FIPS 180-4); no crypto library is linked for one digest.
#pragma once

#include <string>
#include <string_view>

namespace spylerom::report {

// The 64 hex digits of the SHA-256 of bytes.
std::string Sha256Hex(std::string_view bytes);

} // namespace spylerom::report
