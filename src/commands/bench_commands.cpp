/*
 * Registers bench commands that measure the bridge. Each handler reads and checks its arguments,
 * then returns work that builds a reply of the requested shape.
 */
#include "commands/bench_commands.hpp"

namespace tarsel::commands {

using shell::ArgReader;
using shell::Bytes;
using shell::CommandKind;
using shell::CommandResult;
using shell::CommandWork;
using shell::Json;

void register_bench_commands(shell::CommandRegistry& registry) {
    // 64 * 1024 * 1024 = 67108864. This is the upper bound for both "size" arguments, and 0 is the
    // lower.
    constexpr std::int64_t kMax = 64 * 1024 * 1024;
    registry.add("bench_ping", CommandKind::Async, [](ArgReader&) -> CommandWork {
        return []() -> CommandResult { return Json(); };
    });
    registry.add("bench_echo", CommandKind::Async, [](ArgReader& args) -> CommandWork {
        auto data = args.bytes("data");
        // Replies with the received bytes unchanged, as binary.
        return [data = std::move(data)]() -> CommandResult { return Bytes{data}; };
    });
    registry.add("bench_bytes", CommandKind::Async, [](ArgReader& args) -> CommandWork {
        auto size = args.integer("size", 0, kMax);
        return [size]() -> CommandResult {
            // Every byte is 0x61, so size 3 gives three equal bytes.
            return Bytes{shell::ByteVector(static_cast<std::size_t>(size), 0x61)};
        };
    });
    registry.add("bench_numbers", CommandKind::Async, [](ArgReader& args) -> CommandWork {
        auto size = args.integer("size", 0, kMax);
        return [size]() -> CommandResult {
            Json list = Json::array();
            // Values cycle through 0 to 255: i = 257 gives 1.
            for (std::int64_t i = 0; i < size; ++i) list.push_back(i & 0xff);
            return list;
        };
    });
}

}  // namespace tarsel::commands
