// Reading a whole stream to its end, whatever size it states.
#pragma once

#include "stx/abstract_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stx {

// Reads from the stream's position to its end. The stated size is only a hint: a damaged or hostile
// archive may state more than it holds and a kernel file (sysfs, /proc) states 4096 or 0 whatever it
// holds, so the buffer grows with the bytes that really arrive. A stream that ends before its stated
// size ends the text there, except an archive member, which throws past_end_exception as its reads
// do; critical_exception beyond 4 GiB.
void read_whole_stream(abstract_reader& in, std::string& text);
void read_whole_stream(abstract_reader& in, std::vector<uint8_t>& bytes);

} // namespace stx
