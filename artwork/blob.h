#pragma once

// The artwork blob: the one serialized form of artwork (the built-in wave, the
// imported-data parameter, the stored-art file). Little-endian and packed:
//
//   header   28 bytes   "VIRL", u32 version (1 or 2), f32 aspect, f32 spacing,
//                       u32 dot count D, u32 line count L, u32 point count P
//   dots     28 bytes each, D of them
//   lines    16 bytes each, L of them
//   points   14 bytes each, P of them
//   trailer  17 bytes, version 2 only: u8 hasArtboard, f32 left, top, width, height
//
// Bytes after the last field are ignored by the decoder but change the hash;
// the imported-data parameter relies on that to give every import a new key.
//
//   std::vector<std::uint8_t> bytes = encodeArtworkBlob(artwork);
//   std::optional<Artwork> back = decodeArtworkBlob(bytes.data(), bytes.size());

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "artwork/artwork.h"

// Size of the header, and so the fewest bytes any blob can have.
inline constexpr std::size_t kBlobHeaderSize = 28;

// Count limits of the header; larger counts reject the blob.
inline constexpr std::uint32_t kMaxBlobDots = 5'000'000;
inline constexpr std::uint32_t kMaxBlobLines = 200'000;
inline constexpr std::uint32_t kMaxBlobPathPoints = 50'000'000;

// artworkBlobHash()
//
// Returns the 64-bit FNV-1a hash (with the format's own start value) of all
// `length` bytes at `bytes`; never 0, so that 0 can mean "no key". A null
// pointer with length 0 hashes as no bytes.
std::uint64_t artworkBlobHash(const std::uint8_t* bytes, std::size_t length);

// decodeArtworkBlob()
//
// Decodes a version 1 or 2 blob into an unprepared artwork whose
// `contentHash` is artworkBlobHash() of all `length` bytes. Returns nothing for
// null or too short data, a wrong magic or version, a count over its limit, a
// spacing that is not above 0, or data ending before the last field; never a
// partial artwork. Dot lines at or beyond the line count become -1, and lines
// whose points fall outside the point list get no points. Memory is reserved
// only once the data is known to be long enough for the counts.
std::optional<Artwork> decodeArtworkBlob(const std::uint8_t* bytes, std::size_t length);

// decodeArtworkBlob() for a caller that has already hashed the bytes, as a
// cache does to look them up: `contentHash` must be artworkBlobHash() of the
// same bytes, and becomes the artwork's. Saves a second pass over the bytes,
// which for the built-in wave's 3.3 MB takes as long as the decoding itself.
std::optional<Artwork> decodeArtworkBlob(const std::uint8_t* bytes, std::size_t length,
                                         std::uint64_t contentHash);

// encodeArtworkBlob()
//
// Returns `artwork` as a version 2 blob. Float fields are written as held;
// colours, line fractions, normals and the path's normalZ and continueWeight
// are clamped (NaN to the lower bound) and rounded half away from zero to their
// byte or 16-bit steps; a dot's line is written as the low 16 bits of
// max(line, 0). Junction masks, line tables and the hash are not written.
std::vector<std::uint8_t> encodeArtworkBlob(const Artwork& artwork);
