// Resource names from scripts: refused when they would leave the resource tree.
#include "units/resource_name.h"

#include "base/engine_log.h"
#include "stx/paths.h"

#include <ostream>

// Looks at whole components between separators: "a/../b" is refused, while "a..b" passes. An empty
// name returns false without a log line.
bool IsResourceTreeName(const std::string& name, const char* use) {
    bool inside = !name.empty() && !stx::is_path_separator(name[0]) && !stx::is_absolute_path(name);
    size_t start = 0;
    while (inside && start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !stx::is_path_separator(name[end]))
            ++end;
        if (name.compare(start, end - start, "..") == 0) inside = false;
        // After the last component this lands at size + 1 and ends the loop, so compare is never
        // given a start beyond the name's end.
        start = end + 1;
    }
    if (!inside && !name.empty())
        engine_log << use << " name refused, it leaves the resource tree: " << name << std::endl;
    return inside;
}
