#include "artwork/artwork_cache.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "artwork/blob.h"
#include "artwork/builtin_blob.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An artwork with the bytes it was decoded from, in one allocation with its
// count; handed out as a SharedArtwork that shares that count.
struct DecodedBlob {
    Artwork artwork;
    Bytes bytes;
};

// How many kept copies of the requested length one request compares with
// before it hashes: more than the artworks of one scene.
constexpr std::size_t kComparedBlobs = 4;

// The hash of `length` bytes at `bytes`: the kept one when they equal the
// bytes of a live artwork that acquire(bytes, length) decoded, worked out
// otherwise. The comparisons run outside the lock, on copies taken under it.
std::uint64_t hashOf(ArtworkCache& cache, const std::uint8_t* bytes, std::size_t length)
{
    std::array<std::shared_ptr<const Bytes>, kComparedBlobs> copies;
    std::array<std::uint64_t, kComparedBlobs> hashes{};
    std::size_t count = 0;
    {
        std::lock_guard lock(cache.mutex);
        for (const KnownBlob& blob : cache.knownBlobs) {
            if (count == kComparedBlobs) break;
            std::shared_ptr<const Bytes> copy = blob.bytes.lock();
            if (copy && copy->size() == length) {
                copies[count] = std::move(copy);
                hashes[count++] = blob.hash;
            }
        }
    }
    std::optional<std::uint64_t> kept;
    for (std::size_t i = 0; i < count && !kept; ++i) {
        if (std::memcmp(copies[i]->data(), bytes, length) == 0) kept = hashes[i];
    }
    {
        // Artworks are released under the lock, as everywhere in the cache.
        std::lock_guard lock(cache.mutex);
        copies = {};
    }
    return kept ? *kept : artworkBlobHash(bytes, length);
}

// acquire() for bytes whose hash is `hash`; with `keepBytes`, an artwork
// decoded from them keeps a copy of them, known to hashOf().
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
    const auto blob = std::make_shared<DecodedBlob>();
    blob->artwork = std::move(*decoded);
    if (keepBytes) blob->bytes.assign(bytes, bytes + length);
    SharedArtwork fresh(blob, &blob->artwork);

    std::lock_guard lock(cache.mutex);
    cache.entries[hash] = fresh;
    cache.lastUsed = fresh;
    if (keepBytes) {
        std::erase_if(cache.knownBlobs, [](const KnownBlob& known) { return known.bytes.expired(); });
        cache.knownBlobs.push_back({hash, std::shared_ptr<const Bytes>(blob, &blob->bytes)});
    }
    return fresh;
}

}  // namespace

SharedArtwork ArtworkCache::acquire(const std::uint8_t* bytes, std::size_t length)
{
    if (bytes == nullptr || length < kBlobHeaderSize) {
        return {};
    }
    return acquireHashed(*this, bytes, length, hashOf(*this, bytes, length), true);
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
