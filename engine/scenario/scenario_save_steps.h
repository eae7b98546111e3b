// The steps of a save, in order, and a hook called after each: tests stop the process there to see
// what a crash at that moment leaves on disk.
#pragma once

enum class SaveStep {
    MembersWritten,   // the temporary archive holds its members but not yet its directory
    ArchiveClosed,    // the temporary archive is complete
    ArchiveSynced,    // the temporary archive is on the disk
    OldBackupRemoved, // the previous backup is gone
    BackupMade,       // the file about to be replaced is also under its backup name
    Replaced,         // the temporary archive has taken the file's name
    FolderSynced,     // the new name is on the disk
};
constexpr int SaveStepCount = 7;

using SaveStepHook = void (*)(SaveStep step);

// Installs the hook (null, the default, for none); returns the previous one.
SaveStepHook SetSaveStepHook(SaveStepHook hook);
// Calls the installed hook, if any.
void PassSaveStep(SaveStep step);
