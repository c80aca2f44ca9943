#include "artwork/builtin_blob.h"

// Bounds of the blob bytes placed by builtin_blob.S.
extern "C" const std::uint8_t virel_builtin_blob_begin[];
extern "C" const std::uint8_t virel_builtin_blob_end[];

std::span<const std::uint8_t> builtInArtworkBlob()
{
    return {virel_builtin_blob_begin, virel_builtin_blob_end};
}
