// Fuzzes reading a peer's input events: no read past the message, no allocation from a count or
// length the message cannot hold; an accepted event written again reads back the same.
#include "core/engine_globals.h"
#include "scenario/g_input_event.h"
#include "stx/memfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine log (dropped events are logged) goes to a folder of its own.
    char pattern[] = "/tmp/fuzz_input_events_XXXXXX";
    if (const char* folder = mkdtemp(pattern); !folder || chdir(folder) != 0) std::abort();
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stx::memfile::reader reader(data, static_cast<uint32_t>(size));
    // A message holds events one after another until one fails or the bytes run out.
    while (reader.position() < static_cast<int32_t>(size)) {
        GInputEvent event;
        if (!ReadInputEvent(reader, event, 1)) break;
        stx::memfile::writer writer;
        WriteInputEvent(event, writer);
        const std::vector<uint8_t> bytes = writer.bytes();
        stx::memfile::reader again(bytes.data(), static_cast<uint32_t>(bytes.size()));
        GInputEvent reread;
        if (!ReadInputEvent(again, reread, 1) || reread.kind != (event.kind & 0xFF) ||
            reread.parameters != event.parameters || reread.named != event.named)
            __builtin_trap();
    }
    return 0;
}
