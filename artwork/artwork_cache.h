#pragma once

// Shared, immutable artworks remembered by the hash of the blob they came
// from, so that a blob asked for on every frame is decoded and prepared once
// for as long as anybody uses it. Two independent caches exist: one for the
// render path, one for the parameter panel and its actions.
//
//   SharedArtwork art = renderArtworkCache().acquire(bytes, length);
//   if (!art) art = builtInArtwork();  // the built-in wave

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "artwork/artwork.h"

// A reference-counted, thread-safe handle to a prepared artwork, or empty.
using SharedArtwork = std::shared_ptr<const Artwork>;

// Bytes an artwork of the cache was decoded from, and their hash.
struct KnownBlob {
    std::uint64_t hash = 0;
    std::weak_ptr<const std::vector<std::uint8_t>> bytes;
};

// One artwork cache. Entries are weak, so the map keeps nothing alive; only
// `lastUsed` holds the artwork this cache returned most recently. Entries are
// matched by content hash alone and never removed.
struct ArtworkCache {
    // acquire()
    //
    // Returns the prepared artwork decoded from `length` bytes at `bytes`, or
    // empty when they do not decode (null or fewer than 28 bytes leave the
    // cache untouched). Repeated requests for the same bytes return the same
    // object while anybody, or `lastUsed`, holds it. Hashing, decoding and
    // preparation run outside the lock. The bytes may be released as soon as
    // the call returns. Safe to call from any thread.
    //
    // Bytes equal to those of an artwork this overload decoded, while that
    // artwork lives, are known by comparing them with the copy it keeps,
    // which reads them at memory speed, instead of hashing them one byte
    // after another: equal bytes have that copy's hash.
    SharedArtwork acquire(const std::uint8_t* bytes, std::size_t length);

    // acquire() for bytes whose artworkBlobHash() is already known as
    // `contentHash`, which saves hashing them again.
    SharedArtwork acquire(const std::uint8_t* bytes, std::size_t length,
                          std::uint64_t contentHash);

    std::mutex mutex;
    std::map<std::uint64_t, std::weak_ptr<const Artwork>> entries;
    SharedArtwork lastUsed;
    // The bytes of the artworks acquire(bytes, length) decoded, with their
    // hashes; each copy lives exactly as long as its artwork and is never
    // changed, so that callers compare against it outside the lock. Expired
    // ones are dropped whenever one is added.
    std::vector<KnownBlob> knownBlobs;
};

// renderArtworkCache()
//
// The cache of the render path (imported artwork on every frame, and the
// built-in artwork). Created on first use; lives until the library unloads.
ArtworkCache& renderArtworkCache();

// panelArtworkCache()
//
// The cache of the parameter panel and the parameter-change actions; separate
// from renderArtworkCache(), so the same bytes give a different object here.
ArtworkCache& panelArtworkCache();

// builtInArtwork()
//
// Returns the built-in wave, decoded once per process through
// renderArtworkCache() (concurrent first callers wait for that decode); empty
// only if the compiled-in blob does not decode.
SharedArtwork builtInArtwork();
