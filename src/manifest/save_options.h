// CSaveOptions: how a save of the manifests waits for the folder and hears that it
// should stop.
#pragma once

#include <functional>
#include <string>

struct CSaveOptions {
    // How long the save waits, in seconds, for another save into the same folder to end.
    unsigned nWaitSeconds = 30;
    // Called once, when the save starts to wait for another save into the folder.
    std::function<void()> onWaiting;
    // Asked while the save waits and while it writes its files; when it answers true, the
    // save stops, removes what it wrote and keeps the previous manifests. Not asked once
    // the save has begun to put its files in place: that part always completes.
    std::function<bool()> isInterrupted;
    // How many manifests are composed, and forced to the disk, at once, the calling thread
    // taking one of them; with 1, the window's choice, no thread is started.
    unsigned nThreads = 1;
    // Whether the save removes the manifests that the folder's previous LuaGameVersion.ini
    // listed and the new one does not, so that the folder holds exactly the new release
    // (the command line). The window never removes a file.
    bool bRemoveUnlisted = false;
    // Whether an empty catalogue may replace a release that lists files; when false, such a
    // save is refused (CSaveReport::emptyRelease).
    bool bAllowEmpty = false;
    // Whether names, folders and URLs with characters that the code page lacks are written
    // with its replacement character; when false, such a save is refused
    // (CSaveReport::notRepresentable).
    bool bLossy = false;
    // The run's id (save_names.h); empty for a new one. Tests choose it to put things in
    // the way of the run's own names.
    std::wstring strRunId;
};
