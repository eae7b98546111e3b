// Writing images as Windows bitmap (BMP) files.
#pragma once

#include "stx/abstract_stream.h"
#include "stx/image.h"

#include <memory>

namespace stx::image {

// A standard bitmap: a 54-byte header and the rows from the bottom up, blue before green before red
// (alpha last in 32-bit files), each row padded with zeros to a multiple of four bytes. Images of other types
// (or none) throw critical_exception before anything is written; an empty output, as open_writer gives for a
// file it cannot create, receives nothing.
void write_bitmap(const std::shared_ptr<abstract_image_readable>& image,
                  const std::shared_ptr<abstract_writer>& out);

} // namespace stx::image
