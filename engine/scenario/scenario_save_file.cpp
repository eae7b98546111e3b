// The save's last steps: sync, backup, one rename, sync of the folder.
#include "scenario/scenario_save_file.h"

#include "base/engine_log.h"
#include "scenario/scenario_save_steps.h"
#include "stx/host_path.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<SaveStepHook> stepHook{nullptr};

void Log(const std::string& line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

// Flushes the file or folder to the disk; errno tells why when false.
bool Sync(const std::string& hostPath, int openFlags) {
    const int descriptor = ::open(hostPath.c_str(), openFlags | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = ::fsync(descriptor) == 0;
    const int reason = errno;
    ::close(descriptor);
    errno = reason;
    return synced;
}

// A hard link costs no copy and shares the old bytes, which nothing writes in place; a copy serves
// where the file system refuses links.
bool MakeBackup(const std::string& file, const std::string& backup, std::string& reason) {
    if (::link(file.c_str(), backup.c_str()) == 0) return true;
    std::error_code failed;
    if (std::filesystem::copy_file(file, backup, std::filesystem::copy_options::overwrite_existing, failed) &&
        Sync(backup, O_RDONLY))
        return true;
    reason = failed ? failed.message() : std::strerror(errno);
    return false;
}

std::string FolderOf(const std::string& hostPath) {
    const std::filesystem::path folder = std::filesystem::path(hostPath).parent_path();
    return folder.empty() ? "." : folder.string();
}

} // namespace

SaveStepHook SetSaveStepHook(SaveStepHook hook) {
    return stepHook.exchange(hook);
}

void PassSaveStep(SaveStep step) {
    if (const SaveStepHook hook = stepHook.load()) hook(step);
}

std::string SaveBackupName(const std::string& fileName) {
    return (fileName.size() >= 6 ? fileName.substr(0, fileName.size() - 6) : fileName) + "twkbak";
}

bool PutSaveInPlace(const std::string& temporary, const std::string& fileName) {
    const std::string source = stx::host_path(temporary);
    const std::string target = stx::host_path(fileName);
    if (!Sync(source, O_RDONLY)) {
        Log("Save \"" + fileName + "\": the new archive could not be synced: " + std::strerror(errno));
        return false;
    }
    PassSaveStep(SaveStep::ArchiveSynced);

    std::error_code failed;
    if (std::filesystem::is_regular_file(target, failed)) {
        const std::string backup = stx::host_path(SaveBackupName(fileName));
        std::filesystem::remove(backup, failed);
        PassSaveStep(SaveStep::OldBackupRemoved);
        // The previous file stays under its own name until the rename, so a missing backup loses
        // nothing the player has now.
        std::string reason;
        if (!MakeBackup(target, backup, reason))
            Log("Save \"" + fileName + "\": no backup of the previous file: " + reason);
        PassSaveStep(SaveStep::BackupMade);
    }

    if (std::rename(source.c_str(), target.c_str()) != 0) {
        Log("Save \"" + fileName +
            "\": the new archive could not take the file's place: " + std::strerror(errno));
        return false;
    }
    PassSaveStep(SaveStep::Replaced);
    if (!Sync(FolderOf(target), O_RDONLY | O_DIRECTORY))
        Log("Save \"" + fileName + "\": its folder could not be synced: " + std::strerror(errno));
    PassSaveStep(SaveStep::FolderSynced);
    return true;
}
