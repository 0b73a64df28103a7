#pragma once
// Runs every file of the given directories (or the given files) once through a fuzz target's
// check, so that its corpus stays a regression suite of the normal test build. The check takes
// the bytes and returns an empty string, or what went wrong.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fuzzcheck {

inline int RunCorpus(int argc, char* argv[],
                     const std::function<std::string(const uint8_t*, size_t)>& check) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files given\n");
        return 2;
    }
    int failed = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "FAIL %s: cannot read it\n", file.c_str());
            ++failed;
            continue;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        const std::string fault =
            check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (fault.empty()) {
            std::printf("ok   %s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        } else {
            std::printf("FAIL %s: %s\n", file.filename().c_str(), fault.c_str());
            ++failed;
        }
    }
    std::printf("%zu passed, %d failed\n", files.size() - static_cast<size_t>(failed), failed);
    return failed == 0 ? 0 : 1;
}

} // namespace fuzzcheck
