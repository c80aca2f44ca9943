/*
 * Checks how ArtworkCache shares decoded artworks between callers. Requests with equal bytes get
 * one shared artwork for as long as something holds it; the cache itself keeps only the last used
 * one alive, and its other entries expire once their callers let go. The tests therefore steer
 * lifetimes: they hold a SharedArtwork to keep an entry alive, or ask for another blob to push the
 * first one out. The last three cover the render and panel caches, requests from several threads,
 * and the built-in artwork, which goes through the render cache.
 */
#include "artwork/artwork_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "artwork/blob.h"
#include "artwork/builtin_blob.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A small valid blob; `seed` makes blobs with different content.
Bytes blob(float seed)
{
    // Only the aspect depends on the seed, so blobs of different seeds have one length, 28 + 2 *
    // 28 + 16 + 2 * 14 + 17 = 145 bytes, and the cache cannot tell them apart by size.
    Artwork art;
    art.aspect = seed;
    art.lines.push_back({0, 2, 0.0f, 0.003f});
    art.pathPoints.resize(2);
    ArtDot d;
    d.line = 0;
    art.dots = {d, d};
    art.dots[1].arcPos = 0.003f;
    return encodeArtworkBlob(art);
}

SharedArtwork acquire(ArtworkCache& cache, const Bytes& b) { return cache.acquire(b.data(), b.size()); }

TEST(ArtworkCache, SameBytesGiveTheSamePreparedArtwork)
{
    ArtworkCache cache;
    const Bytes a = blob(0.5f);
    const Artwork* first = nullptr;
    {
        const SharedArtwork held = acquire(cache, a);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->lineTables.size(), 1u);  // prepared before it is handed out
        EXPECT_EQ(acquire(cache, a), held);
        first = held.get();
    }
    // Released by every caller, still kept by `lastUsed`.
    EXPECT_EQ(acquire(cache, a).get(), first);
}

TEST(ArtworkCache, ExpiredEntryIsDecodedAnew)
{
    ArtworkCache cache;
    const Bytes a = blob(0.5f);
    // The shared pointer that acquire returns dies at the end of this statement, so from here on
    // only the cache can keep the artwork alive.
    std::weak_ptr<const Artwork> old = acquire(cache, a);
    ASSERT_FALSE(old.expired());  // `lastUsed` holds it
    ASSERT_TRUE(acquire(cache, blob(0.7f)));
    EXPECT_TRUE(old.expired());   // nothing holds it any more
    const SharedArtwork again = acquire(cache, a);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->aspect, 0.5f);
    EXPECT_EQ(cache.entries.size(), 2u);  // the expired entry was overwritten
}

TEST(ArtworkCache, MarkerMakesASeparateEntry)
{
    ArtworkCache cache;
    const Bytes plain = blob(0.5f);
    Bytes marked = plain;
    // The decoder ignores these eight extra bytes, but they count towards the hash, so the same
    // artwork ends up under two keys.
    for (char c : std::string("VIRLNEW1")) {
        marked.push_back(static_cast<std::uint8_t>(c));
    }
    const SharedArtwork a = acquire(cache, plain);
    const SharedArtwork b = acquire(cache, marked);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The cache hands the hash it looked the bytes up by to the decoder.
    EXPECT_EQ(a->contentHash, artworkBlobHash(plain.data(), plain.size()));
    EXPECT_EQ(b->contentHash, artworkBlobHash(marked.data(), marked.size()));
}

TEST(ArtworkCache, BytesChangedInPlaceAreDecodedAfresh)
{
    // A host may hand the same buffer, of the same length, with new content:
    // only the content decides which artwork it is.
    ArtworkCache cache;
    Bytes buffer = blob(0.5f);
    const SharedArtwork before = acquire(cache, buffer);
    ASSERT_TRUE(before);
    const Bytes changed = blob(0.75f);
    ASSERT_EQ(changed.size(), buffer.size());
    std::copy(changed.begin(), changed.end(), buffer.begin());
    const SharedArtwork after = acquire(cache, buffer);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->aspect, 0.75f);
    EXPECT_EQ(after->contentHash, artworkBlobHash(buffer.data(), buffer.size()));
    EXPECT_EQ(acquire(cache, buffer), after);
    // `before` still holds the first artwork, so its entry has not expired and a new buffer with
    // the old content finds it again.
    EXPECT_EQ(acquire(cache, blob(0.5f)), before);
}

TEST(ArtworkCache, ArtworksAskedForInTurnStayTheSame)
{
    // Layers with artworks of their own, each asked for on every frame: more
    // of them, all of one length, than a request compares its bytes with.
    ArtworkCache cache;
    std::vector<Bytes> blobs;
    std::vector<SharedArtwork> held;
    for (int i = 0; i < 6; ++i) {
        blobs.push_back(blob(0.5f + 0.1f * i));
        held.push_back(acquire(cache, blobs.back()));
        ASSERT_TRUE(held.back());
        ASSERT_EQ(blobs.back().size(), blobs.front().size());
    }
    // `held` keeps all six artworks alive, so each round must find them again without a new
    // decode, although every request moves `lastUsed` on to another one.
    for (int frame = 0; frame < 3; ++frame) {
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(acquire(cache, blobs[i]), held[i]);
            EXPECT_EQ(cache.lastUsed, held[i]);
        }
    }
    EXPECT_EQ(cache.entries.size(), blobs.size());
}

TEST(ArtworkCache, BytesOfAnArtworkThatDiedAreDecodedAnew)
{
    ArtworkCache cache;
    const Bytes a = blob(0.5f);
    std::weak_ptr<const Artwork> old = acquire(cache, a);
    // Another artwork by its known hash, as the built-in one is asked for.
    const Bytes b = blob(0.6f);
    ASSERT_TRUE(cache.acquire(b.data(), b.size(), artworkBlobHash(b.data(), b.size())));
    // A request with a given hash replaces `lastUsed` too, which drops the last owner of the first
    // artwork.
    ASSERT_TRUE(old.expired());
    const SharedArtwork again = acquire(cache, a);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->aspect, 0.5f);
    EXPECT_EQ(again->contentHash, artworkBlobHash(a.data(), a.size()));
    EXPECT_EQ(cache.lastUsed, again);
    EXPECT_EQ(acquire(cache, a), again);
}

TEST(ArtworkCache, BadBytesLeaveTheCacheAlone)
{
    ArtworkCache cache;
    const Bytes good = blob(0.5f);
    const SharedArtwork kept = acquire(cache, good);
    Bytes undecodable = good;
    undecodable[0] = 'X';
    struct Case {
        const char* name;
        const std::uint8_t* bytes;
        std::size_t length;
    };
    // Null comes with a nonzero length, 27 bytes is one less than the header, and the last case
    // has its full length but a broken magic.
    const Case cases[] = {
        {"null", nullptr, 100},
        {"27 bytes", good.data(), 27},
        {"undecodable", undecodable.data(), undecodable.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second try shows that a failure leaves nothing behind that would let the same bytes
        // succeed later.
        for (int repeat = 0; repeat < 2; ++repeat) {
            EXPECT_FALSE(cache.acquire(c.bytes, c.length));
        }
        EXPECT_EQ(cache.lastUsed, kept);
        EXPECT_EQ(cache.entries.size(), 1u);
    }
}

TEST(ArtworkCache, RenderAndPanelCachesAreSeparate)
{
    const Bytes a = blob(0.25f);
    const SharedArtwork render = acquire(renderArtworkCache(), a);
    const SharedArtwork panel = acquire(panelArtworkCache(), a);
    ASSERT_TRUE(render && panel);
    // Both artworks are held here, so different pointers mean two separate decodes and not one
    // address used twice.
    EXPECT_NE(render, panel);
    EXPECT_NE(&renderArtworkCache(), &panelArtworkCache());
}

TEST(ArtworkCache, ConcurrentRequestsAgree)
{
    ArtworkCache cache;
    const Bytes a = blob(0.5f);
    const Bytes b = blob(0.6f);
    constexpr int kThreads = 8;
    // Sized before the threads start, so no slot moves while they run. Each thread writes only its
    // own slot and needs no lock for it.
    std::vector<SharedArtwork> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Neighbouring threads ask for opposite blobs at the same step: at i = 0 thread 0
                // takes b and thread 1 takes a. So requests for both artworks compete for
                // `lastUsed`.
                results[t] = acquire(cache, (i + t) % 2 ? a : b);
                ASSERT_TRUE(results[t]);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const SharedArtwork& r : results) {
        EXPECT_TRUE(r->aspect == 0.5f || r->aspect == 0.6f);
    }
}

TEST(BuiltInArtwork, FirstCallersAtOnceShareOneDecode)
{
    constexpr int kThreads = 8;
    std::vector<SharedArtwork> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value, because the loop may have changed it before the thread runs.
        threads.emplace_back([&results, t] { results[t] = builtInArtwork(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ASSERT_TRUE(results[0]);
    for (const SharedArtwork& r : results) {
        EXPECT_EQ(r, results[0]);
    }
    EXPECT_EQ(results[0]->lines.size(), 141u);
    EXPECT_EQ(results[0]->lineTables.size(), 141u);
    // It went through the render cache, which finds it by its bytes.
    const std::span<const std::uint8_t> bytes = builtInArtworkBlob();
    // No hash is passed here, so the cache has only the bytes to go by and must still arrive at
    // the same entry.
    EXPECT_EQ(renderArtworkCache().acquire(bytes.data(), bytes.size()), results[0]);
}

}  // namespace
