#pragma once
// The command line the benchmarks take: --small (a tiny input, only to show that the program
// works; KV_BENCH_SMALL=1 says the same) and, for kv_bench and tool_bench, Google Benchmark's own
// flags. Unless the caller asked for a number of repetitions,
// each benchmark runs `repetitions` times, only the aggregates are shown, and the runs of all
// benchmarks come in random order: a measurement and its floor are then taken at different moments
// of the run, so that a busy spell on the machine does not fall on one of them only, and a ratio
// is taken between medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// Takes --small out of the arguments, keeping the others in order in rest (the program's name
// first); true when --small was given or KV_BENCH_SMALL is set to a number other than 0.
inline bool takeSmall(int argc, char** argv, std::vector<char*>& rest) {
    const char* env = std::getenv("KV_BENCH_SMALL");
    bool small = env && std::atoi(env) != 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            small = true;
        else
            rest.push_back(argv[i]);
    }
    return small;
}

// Hands the arguments to Google Benchmark and returns what is left of them, terminated by a null
// pointer and counted in argcOut; false when Google Benchmark did not know one of them.
inline bool initialize(int argc, char** argv, int repetitions, bool& small, int& argcOut,
                       std::vector<char*>& args) {
    if (takeSmall(argc, argv, args))
        small = true;
    bool repetitionsGiven = false;
    for (const char* a : args)
        if (std::strncmp(a, "--benchmark_repetitions", 23) == 0)
            repetitionsGiven = true;
    static std::string repetitionsFlag;
    static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    if (!small && !repetitionsGiven) {
        repetitionsFlag = "--benchmark_repetitions=" + std::to_string(repetitions);
        args.push_back(repetitionsFlag.data());
        args.push_back(aggregatesOnly);
        args.push_back(interleaved);
    }
    argcOut = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argcOut, args.data());
    return !benchmark::ReportUnrecognizedArguments(argcOut, args.data());
}

} // namespace bench
