// Streams that write every float so that reading the text back gives the same float.
#pragma once

#include <ostream>

namespace stx {

// From now on the stream writes each number that is exactly a float (all the game's numbers are) in
// the shortest text that reads back to that float: 0.5 stays "0.5", 1234.5678 no longer becomes
// "1234.57". Other numbers keep the stream's usual form. Saved state written this way loads exactly.
void write_exact_floats(std::ostream& out);

} // namespace stx
