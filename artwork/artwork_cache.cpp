#include "artwork/artwork_cache.h"

#include <cstring>
#include <optional>
#include <utility>

#include "artwork/blob.h"
#include "artwork/builtin_blob.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The hash of `length` bytes at `bytes`: the kept one when they are the
// bytes acquire(bytes, length) last decoded (`known` set), worked out
// otherwise. The comparison runs outside the lock, on the copy taken under
// it.
std::uint64_t hashOf(ArtworkCache& cache, const std::uint8_t* bytes, std::size_t length, bool& known)
{
    std::shared_ptr<const Bytes> seen;
    std::uint64_t seenHash = 0;
    {
        std::lock_guard lock(cache.mutex);
        seen = cache.lastDecodedBytes;
        seenHash = cache.lastDecodedHash;
    }
    known = seen && seen->size() == length && std::memcmp(seen->data(), bytes, length) == 0;
    return known ? seenHash : artworkBlobHash(bytes, length);
}

// acquire() for bytes whose hash is `hash`; with `keepBytes`, a copy of them
// and their hash are kept when they are decoded, for hashOf().
SharedArtwork acquireHashed(ArtworkCache& cache, const std::uint8_t* bytes, std::size_t length,
                            std::uint64_t hash, bool keepBytes)
{
    {
        std::lock_guard lock(cache.mutex);
        const auto found = cache.entries.find(hash);
        if (found != cache.entries.end()) {
            if (SharedArtwork live = found->second.lock()) {
                cache.lastUsed = live;
                return live;
            }
        }
    }

    std::optional<Artwork> decoded = decodeArtworkBlob(bytes, length, hash);
    if (!decoded) {
        return {};
    }
    prepareArtwork(*decoded);
    SharedArtwork fresh = std::make_shared<const Artwork>(std::move(*decoded));
    std::shared_ptr<const Bytes> copy;
    if (keepBytes) copy = std::make_shared<const Bytes>(bytes, bytes + length);

    std::lock_guard lock(cache.mutex);
    cache.entries[hash] = fresh;
    cache.lastUsed = fresh;
    if (keepBytes) {
        cache.lastDecodedBytes = std::move(copy);
        cache.lastDecodedHash = hash;
    }
    return fresh;
}

}  // namespace

SharedArtwork ArtworkCache::acquire(const std::uint8_t* bytes, std::size_t length)
{
    if (bytes == nullptr || length < kBlobHeaderSize) {
        return {};
    }
    bool known = false;
    const std::uint64_t hash = hashOf(*this, bytes, length, known);
    return acquireHashed(*this, bytes, length, hash, !known);
}

SharedArtwork ArtworkCache::acquire(const std::uint8_t* bytes, std::size_t length,
                                    std::uint64_t hash)
{
    if (bytes == nullptr || length < kBlobHeaderSize) {
        return {};
    }
    return acquireHashed(*this, bytes, length, hash, false);
}

ArtworkCache& renderArtworkCache()
{
    static ArtworkCache cache;
    return cache;
}

ArtworkCache& panelArtworkCache()
{
    static ArtworkCache cache;
    return cache;
}

SharedArtwork builtInArtwork()
{
    static const SharedArtwork holder = [] {
        const std::span<const std::uint8_t> blob = builtInArtworkBlob();
        return renderArtworkCache().acquire(blob.data(), blob.size(), builtInArtworkBlobHash());
    }();
    return holder;
}
