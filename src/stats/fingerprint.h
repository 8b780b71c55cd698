// Fingerprints of the state file's bytes, as the history names each state.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// SHA-256 of `bytes`, as 64 lower-case hexadecimal digits.
std::string FingerprintOf(std::string_view bytes);

// The fingerprint of the whole of the file at `path`, read to its physical
// end. Fails as OpenRead does.
std::string FingerprintOfFile(Platform& platform, std::string_view path);

}  // namespace talvor
