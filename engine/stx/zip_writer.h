// Writing ZIP archives: one new member at a time, deflated, optionally under traditional PKWARE encryption.
#pragma once

#include "stx/abstract_stream.h"

#include <memory>
#include <string>

namespace stx::zip {

namespace detail {
struct writer_state;
}

// At most one member is open at a time; a member's entry is complete once it is released, the archive
// once close() has run (or the writer is destroyed, which closes quietly).
class archive_writer {
public:
    class member;

    // append adds entries to an existing archive; otherwise the file is created anew. A file that
    // cannot be opened leaves a writer whose members cannot be opened.
    archive_writer(const std::string& path, bool append);
    ~archive_writer();
    archive_writer(const archive_writer&) = delete;
    archive_writer& operator=(const archive_writer&) = delete;

    // An empty result when the archive is not open or the entry cannot be started. Throws
    // critical_exception "stx::zip::archive_writer can only have one valid member file open at a time"
    // while the previous member is alive. With a password the entry is encrypted; its bytes are held
    // until the member is released, since the encryption header needs the CRC.
    std::shared_ptr<abstract_writer> open_member(std::string name, const char* password = nullptr);
    // Makes the entry even when there is nothing to write.
    void add_member(const std::string& name, const char* text);
    void add_member(const std::string& name, const std::string& data);

    // Finishes a member still held, writes the central directory and closes the file. True only when
    // the archive was opened and every entry, every byte and the closing were written; a full disk
    // gives false. Later members cannot be opened.
    bool close();

private:
    std::shared_ptr<detail::writer_state> state_;
};

} // namespace stx::zip
