#include "artwork/artwork_cache.h"

#include <optional>
#include <utility>

#include "artwork/blob.h"
#include "artwork/builtin_blob.h"

SharedArtwork ArtworkCache::acquire(const std::uint8_t* bytes, std::size_t length)
{
    if (bytes == nullptr || length < kBlobHeaderSize) {
        return {};
    }
    return acquire(bytes, length, artworkBlobHash(bytes, length));
}

SharedArtwork ArtworkCache::acquire(const std::uint8_t* bytes, std::size_t length,
                                    std::uint64_t hash)
{
    if (bytes == nullptr || length < kBlobHeaderSize) {
        return {};
    }
    {
        std::lock_guard lock(mutex);
        const auto found = entries.find(hash);
        if (found != entries.end()) {
            if (SharedArtwork live = found->second.lock()) {
                lastUsed = live;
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

    std::lock_guard lock(mutex);
    entries[hash] = fresh;
    lastUsed = fresh;
    return fresh;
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
