#pragma once

// The built-in wave's artwork blob, as compiled into the library.

#include <cstdint>
#include <span>

// builtInArtworkBlob()
//
// Returns the compiled-in blob bytes (a version 2 artwork blob); they live for
// the whole process.
std::span<const std::uint8_t> builtInArtworkBlob();

// builtInArtworkBlobHash()
//
// Returns artworkBlobHash() of the compiled-in blob, worked out when the blob
// was generated.
std::uint64_t builtInArtworkBlobHash();
