// Costs of turning the built-in wave's blob into a shared artwork: a full
// decode and preparation (a cache miss), and a repeated request (a hit,
// which should cost little more than hashing the blob once).

#include <benchmark/benchmark.h>

#include <optional>
#include <span>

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

void BM_CacheHitBuiltIn(benchmark::State& state)
{
    const std::span<const std::uint8_t> blob = builtInArtworkBlob();
    ArtworkCache cache;
    const SharedArtwork first = cache.acquire(blob.data(), blob.size());
    if (!first) {
        state.SkipWithError("the built-in blob does not decode");
        return;
    }
    for (auto _ : state) {
        SharedArtwork hit = cache.acquire(blob.data(), blob.size());
        if (hit != first) {
            state.SkipWithError("a repeated request decoded again");
            break;
        }
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_CacheHitBuiltIn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
