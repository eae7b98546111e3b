// Reading ZIP archives: an index of the members built at opening, and one member stream at a time.
#pragma once

#include "stx/abstract_stream.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stx::zip {

namespace detail {
class reader_handles;
}

// Members are read raw through minizip and decrypted (traditional PKWARE) and inflated here, so
// members with a password read like plain ones.
//
// The one-open-member rule holds per archive and thread: a thread that holds a member gets
// critical_exception from the next open_member, while two threads may each read a member of the same
// archive at once (each through its own minizip handle). The index never changes after construction.
class archive_reader {
public:
    // Rewrites a member name in place; applied to every indexed name and every name looked up.
    using name_transform = std::function<void(std::string&)>;
    class member;

    // A file that cannot be opened as an archive gives a reader without members; nothing is reported.
    explicit archive_reader(const std::string& path, name_transform transform = {});
    ~archive_reader();
    archive_reader(const archive_reader&) = delete;
    archive_reader& operator=(const archive_reader&) = delete;

    // False when the file could not be opened as an archive (an archive without members is one).
    bool is_archive() const;
    bool has_member(std::string name) const;
    // Every indexed name in byte order.
    std::vector<std::string> member_names() const;
    // The indexed names, in index order, that matches accepts. Callers match without regular
    // expressions, so no character of a name or pattern can turn into an operator.
    std::list<std::string> find_members(const std::function<bool(const std::string&)>& matches) const;

    // An empty result when the name is not indexed or the entry cannot be opened. Throws
    // critical_exception "stx::zip::archive_reader can only have one valid member file open at a time"
    // when this thread still holds a member of this archive (checked before the name is looked at);
    // critical_exception too when the entry states sizes it cannot hold or the password does not
    // fit it. With a password every entry is decrypted, whatever its own flag says.
    std::shared_ptr<abstract_reader> open_member(std::string name, const char* password = nullptr);

    // The whole member without password; false (text unchanged) when it cannot be opened.
    bool read_member(const std::string& name, std::string& text);

    // Where an entry sits in the central directory, as minizip locates it.
    struct entry_place {
        uint64_t directoryOffset = 0;
        uint64_t ordinal = 0;
    };

private:
    name_transform transform_;
    std::shared_ptr<detail::reader_handles> handles_;
    std::map<std::string, entry_place> index_;
};

} // namespace stx::zip
