// Costs of turning the built-in wave's blob into a shared artwork: a full
// decode and preparation (a cache miss), and a repeated request (a hit,
// which should cost little more than hashing the blob once).

#include <benchmark/benchmark.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/artwork_cache.h"
#include "artwork/blob.h"
#include "artwork/builtin_blob.h"

namespace {

void BM_DecodeBuiltIn(benchmark::State& state)
{
    const std::span<const std::uint8_t> blob = builtInArtworkBlob();
    for (auto _ : state) {
        std::optional<Artwork> art = decodeArtworkBlob(blob.data(), blob.size());
        benchmark::DoNotOptimize(art);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_DecodeBuiltIn)->Unit(benchmark::kMillisecond);

void BM_DecodeAndPrepareBuiltIn(benchmark::State& state)
{
    const std::span<const std::uint8_t> blob = builtInArtworkBlob();
    for (auto _ : state) {
        std::optional<Artwork> art = decodeArtworkBlob(blob.data(), blob.size());
        prepareArtwork(*art);
        benchmark::DoNotOptimize(art);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_DecodeAndPrepareBuiltIn)->Unit(benchmark::kMillisecond);

void BM_HashBuiltIn(benchmark::State& state)
{
    const std::span<const std::uint8_t> blob = builtInArtworkBlob();
    for (auto _ : state) {
        benchmark::DoNotOptimize(artworkBlobHash(blob.data(), blob.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_HashBuiltIn)->Unit(benchmark::kMillisecond);

// Repeated requests for the built-in blob's bytes through a cache of their
// own; with Arg(2), in turn with the same bytes marked as a new import, as
// two layers with artworks of their own ask on every frame.
void BM_CacheHitBuiltIn(benchmark::State& state)
{
    const std::span<const std::uint8_t> builtIn = builtInArtworkBlob();
    std::vector<std::vector<std::uint8_t>> blobs{{builtIn.begin(), builtIn.end()}};
    if (state.range(0) == 2) {
        blobs.push_back(blobs[0]);
        for (char c : std::string("VIRLNEW1")) blobs[1].push_back(static_cast<std::uint8_t>(c));
    }
    ArtworkCache cache;
    std::vector<SharedArtwork> held;
    for (const auto& blob : blobs) {
        held.push_back(cache.acquire(blob.data(), blob.size()));
        if (!held.back()) {
            state.SkipWithError("the built-in blob does not decode");
            return;
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        SharedArtwork hit = cache.acquire(blobs[next].data(), blobs[next].size());
        if (hit != held[next]) {
            state.SkipWithError("a repeated request decoded again");
            break;
        }
        benchmark::DoNotOptimize(hit);
        next = (next + 1) % blobs.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * builtIn.size()));
}
BENCHMARK(BM_CacheHitBuiltIn)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
