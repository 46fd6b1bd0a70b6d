// libFuzzer entry point: every input must get exactly one outcome, promptly, and a refused
// plugin command's decoder must never run.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/dispatch_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarsel::fuzz;
    const auto outcome = dispatch_input(std::string_view(reinterpret_cast<const char*>(data), size),
                                        std::chrono::seconds(30));
    if (!outcome) {
        std::fprintf(stderr, "no outcome within 30 s\n");
        std::abort();
    }
    if (extra_outcomes() != 0 || refused_decoder_ran()) {
        std::fprintf(stderr, "a call got a second outcome, or a refused decoder ran\n");
        std::abort();
    }
    return 0;
}
