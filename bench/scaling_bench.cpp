// How `virel render` scales across cores, measured against what the machine
// itself delivers in the same run:
//   - `virel render --frames 0-119 -o null --threads N` for N = 1, 2, 4, 8
//     and every core, timed by its own closing line (the render loop, without
//     the process start);
//   - the machine's capacity: N threads each running the same fixed
//     arithmetic loop, with no memory traffic and nothing shared, so that
//     N x (time of one) / (time of N) is how many cores' worth the machine
//     gives N busy threads. On a shared or oversubscribed machine this is
//     well below N, and no program can scale past it;
//   - the machine's capacity for wide arithmetic: the same, with each
//     thread running eight independent chains of 512-bit (or, without them,
//     256-bit) multiply-adds with a division now and then, which keeps the
//     units busy as the dot kernels do. The plain loop waits on each result
//     and leaves the units mostly idle, so it hardly notices what this one
//     does: a clock that drops when many cores run wide units, or virtual
//     processors that are the two hardware threads of one core and share
//     its units. This capacity can lie well below the plain one;
//   - the machine's capacity for this very work: N single-threaded
//     `virel render --frames 0-119 -o null` processes at once, sharing
//     nothing but the machine (its caches, memory and cores), so that
//     N x (time of one) / (time of the slowest of N) is how many renders'
//     worth the machine gives N of them. What the threaded render loses
//     below this is lost in the program; what this loses below N is lost in
//     the machine.
// After the run a table gives, per N, the render's speed-up, the speed-up
// per thread and the speed-up against each capacity.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_module.h"

namespace {

// The thread counts measured: 1, 2, 4, 8 (as far as there are cores) and
// every core.
std::vector<int> threadCounts()
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts;
    for (const int n : {1, 2, 4, 8}) {
        if (n < cores) counts.push_back(n);
    }
    counts.push_back(cores);
    return counts;
}

// `virel render --frames 0-119 -o null --threads N`, its messages to the
// pipe.
std::string renderCommand(int threads)
{
    return (benchAppFolder() / "virel").string() + " render --frames 0-119 -o null --threads "
           + std::to_string(threads) + " 2>&1";
}

// Seconds of the render loop of the `virel render` behind `pipe`, read from
// its closing line once it has finished; NaN when it failed.
double closingSeconds(FILE* pipe)
{
    if (pipe == nullptr) return std::nan("");
    double seconds = std::nan("");
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        int frames = 0;
        double s = 0.0;
        if (std::sscanf(line, "virel: %d frames in %lf s", &frames, &s) == 2) seconds = s;
    }
    if (pclose(pipe) != 0) return std::nan("");
    return seconds;
}

// Seconds of the render loop of `virel render` on `threads` threads; NaN
// when it fails.
double renderSeconds(int threads)
{
    return closingSeconds(popen(renderCommand(threads).c_str(), "r"));
}

// The render loop's seconds of the slowest of `processes` single-threaded
// `virel render` processes started together; NaN when one fails.
double independentSeconds(int processes)
{
    std::vector<FILE*> pipes;
    for (int p = 0; p < processes; ++p) pipes.push_back(popen(renderCommand(1).c_str(), "r"));
    double slowest = 0.0;
    for (FILE* pipe : pipes) {
        // Every pipe is read to its end, so that no process is left behind.
        const double seconds = closingSeconds(pipe);
        // Once NaN, std::max(slowest, ...) keeps it.
        slowest = std::isnan(seconds) ? seconds : std::max(slowest, seconds);
    }
    return slowest;
}

// Wall seconds for `threads` threads to run the same fixed arithmetic loop
// each.
double capacitySeconds(int threads)
{
    constexpr long kSteps = 100'000'000;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    std::vector<double> results(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&results, t] {
            double x = 1.0 + t;
            for (long k = 0; k < kSteps; ++k) x = x * 1.0000001 + 1e-9;
            results[static_cast<std::size_t>(t)] = x;
        });
    }
    for (std::thread& thread : pool) thread.join();
    benchmark::DoNotOptimize(results.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Eight independent chains of multiply-adds on vectors `Vec`, with a
// division every eighth step, run `steps` times. Inlined into each caller,
// so that it takes the caller's units.
template <typename Vec>
[[gnu::always_inline]] inline void wideLoop(long steps)
{
    Vec chains[8];
    for (int i = 0; i < 8; ++i) chains[i] = Vec{} + (1.0 + i * 1e-3);
    const Vec factor = Vec{} + 1.0000001;
    const Vec offset = Vec{} + 1e-9;
    const Vec divisor = Vec{} + 2.5;
    for (long k = 0; k < steps; ++k) {
        for (Vec& chain : chains) chain = chain * factor + offset;
        if ((k & 7) == 0) chains[0] += offset / divisor;
    }
    double total = 0.0;
    for (const Vec& chain : chains) {
        for (std::size_t lane = 0; lane < sizeof(Vec) / sizeof(double); ++lane) total += chain[lane];
    }
    benchmark::DoNotOptimize(total);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx512f"))) void wideLoop512(long steps)
{
    wideLoop<double __attribute__((vector_size(64)))>(steps);
}

__attribute__((target("avx2"))) void wideLoop256(long steps)
{
    wideLoop<double __attribute__((vector_size(32)))>(steps);
}
#endif

// Wall seconds for `threads` threads to run the same fixed loop each on the
// widest units the processor has; NaN when it has neither 512-bit nor
// 256-bit ones.
double wideCapacitySeconds(int threads)
{
    constexpr long kSteps = 20'000'000;
    void (*loop)(long) = nullptr;
#if defined(__GNUC__) && defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) {
        loop = wideLoop512;
    } else if (__builtin_cpu_supports("avx2")) {
        loop = wideLoop256;
    }
#endif
    if (loop == nullptr) return std::nan("");
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([loop] { loop(kSteps); });
    for (std::thread& thread : pool) thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Times each iteration with `seconds(N)` for the benchmark's argument N;
// a NaN stops the benchmark with `failure`.
void timeWith(benchmark::State& state, double (*seconds)(int), const char* failure)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double s = seconds(n);
        if (std::isnan(s)) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_VirelRender120Frames(benchmark::State& state)
{
    timeWith(state, renderSeconds, "virel render failed");
}

void BM_MachineCapacity(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) state.SetIterationTime(capacitySeconds(threads));
}

void BM_MachineWideCapacity(benchmark::State& state)
{
    timeWith(state, wideCapacitySeconds, "the processor has no 256-bit units");
}

void BM_IndependentRenders(benchmark::State& state)
{
    timeWith(state, independentSeconds, "virel render failed");
}

void registerBenchmarks()
{
    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"BM_VirelRender120Frames", BM_VirelRender120Frames},
        {"BM_MachineCapacity", BM_MachineCapacity},
        {"BM_MachineWideCapacity", BM_MachineWideCapacity},
        {"BM_IndependentRenders", BM_IndependentRenders},
    };
    for (const int n : threadCounts()) {
        for (const auto& [name, run] : benchmarks) {
            benchmark::RegisterBenchmark(name, run)
                ->Arg(n)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// Keeps each benchmark's fastest time, in seconds, by name.
class ScalingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const double s = run.real_accumulated_time / static_cast<double>(run.iterations);
            const auto [it, added] = seconds.emplace(run.benchmark_name(), s);
            if (!added) it->second = std::min(it->second, s);
        }
    }

    std::map<std::string, double> seconds;
};

void printTable(const std::map<std::string, double>& seconds)
{
    // Names read "BM_Name/N/iterations:1/manual_time".
    const auto get = [&](const char* name, int n) {
        const std::string prefix = std::string(name) + "/" + std::to_string(n) + "/";
        const auto it = seconds.lower_bound(prefix);
        if (it == seconds.end() || it->first.compare(0, prefix.size(), prefix) != 0) {
            return std::nan("");
        }
        return it->second;
    };
    const double render1 = get("BM_VirelRender120Frames", 1);
    const double capacity1 = get("BM_MachineCapacity", 1);
    const double wide1 = get("BM_MachineWideCapacity", 1);
    const double independent1 = get("BM_IndependentRenders", 1);
    std::printf("\n%-8s %9s %9s %13s %14s %17s %11s %16s %15s %19s\n", "threads", "render s",
                "speed-up", "speed-up / N", "machine cores", "speed-up / cores", "wide cores",
                "speed-up / wide", "renders' worth", "speed-up / renders");
    for (const int n : threadCounts()) {
        const double speedUp = render1 / get("BM_VirelRender120Frames", n);
        const double cores = n * capacity1 / get("BM_MachineCapacity", n);
        const double wide = n * wide1 / get("BM_MachineWideCapacity", n);
        const double renders = n * independent1 / get("BM_IndependentRenders", n);
        std::printf("%-8d %9.3f %9.2f %13.2f %14.2f %17.2f %11.2f %16.2f %15.2f %19.2f\n", n,
                    get("BM_VirelRender120Frames", n), speedUp, speedUp / n, cores,
                    speedUp / cores, wide, speedUp / wide, renders, speedUp / renders);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ScalingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(reporter.seconds);
    return 0;
}
