// The reason a file cannot be written, asked of the file system itself.
#include "base/best_effort_file.h"

#include "stx/host_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string FileWriteFailureReason(const std::string& fileName, const std::string& otherwise) {
    // Appending, so a file that can be opened now is not emptied by the question.
    if (std::FILE* file = std::fopen(stx::host_path(fileName).c_str(), "ab")) {
        std::fclose(file);
        return otherwise;
    }
    return std::strerror(errno);
}
