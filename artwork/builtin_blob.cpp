#include "artwork/builtin_blob.h"

// Bounds of the blob bytes placed by builtin_blob.S, and their hash.
extern "C" const std::uint8_t virel_builtin_blob_hash[8];
extern "C" const std::uint8_t virel_builtin_blob_begin[];
extern "C" const std::uint8_t virel_builtin_blob_end[];

std::span<const std::uint8_t> builtInArtworkBlob()
{
    return {virel_builtin_blob_begin, virel_builtin_blob_end};
}

std::uint64_t builtInArtworkBlobHash()
{
    std::uint64_t hash = 0;
    for (int i = 7; i >= 0; --i) hash = hash << 8 | virel_builtin_blob_hash[i];
    return hash;
}
