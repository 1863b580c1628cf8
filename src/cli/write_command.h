// `tarnvel write`: catalogue folders as the window's add-folder command does and save their
// manifests.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/exclude_arguments.h"
#include "cli/exit_code.h"

class CCodePage;
class CFileCatalog;

// The largest settings file that --settings takes, in bytes: the whole file is read into
// memory, and a settings file holds a few lines.
constexpr std::uint64_t kMaxSettingsBytes = 16u << 20;

struct WriteOptions {
    // The folders to add, in order; the last one's name is the root name of every URL.
    std::vector<std::wstring> folders;
    // Where the manifests go; empty for the current directory. Created when missing.
    std::wstring outputFolder;
    // The update URL; when absent, the one `settingsFile` holds (see update_url_setting.h),
    // else kDefaultUpdateUrl.
    std::optional<std::wstring> url;
    std::optional<std::wstring> settingsFile;
    // The manifests' encoding; when absent, the process's conversion code page.
    std::optional<std::wstring> encoding;
    // How many files are measured at once.
    unsigned jobs = 1;
    // Whether the progress line goes to the error stream while the files are measured.
    bool progress = false;
    // Print only problems: no line saying what was written.
    bool quiet = false;
    // Whether the times of the walk, the measuring and (for write) the save go to the error
    // stream.
    bool verbose = false;
    // How long to wait, in seconds, for another writer of the output folder to finish.
    unsigned waitSeconds = 30;
    // Whether an empty catalogue may replace a release that lists files.
    bool allowEmpty = false;
    // Whether names, folders and URLs that the encoding cannot represent are written with
    // "?" rather than refused.
    bool lossy = false;
    // Print what the save would replace, add and remove, and write nothing: no manifest,
    // no output folder, no cache.
    bool dryRun = false;
    // Print the summary (write) or the differences (check) as one JSON object rather than
    // as lines of text.
    bool json = false;
    // The items of the folders to leave out.
    ExcludeOptions excludes{};
    // The digest cache to read and rewrite (see digest_cache.h); none when absent.
    std::optional<std::wstring> cacheFile{};
    // The process ends when the command returns: its catalogue is left to the system (see
    // LeaveToProcessEnd) rather than freed entry by entry.
    bool endsProcess = false;
};

// Stores in `codePage` the encoding called `name`, when it is given; prints one line on
// `errors` and returns false when it is unknown or the chosen one (the process's when none
// is given) does not write ASCII as itself, as manifests need.
bool ChooseEncoding(const std::optional<std::wstring>& name, CCodePage* codePage,
                    std::ostream& errors);

// Prepares `catalog` as the options ask, before folders are added: the encoding, the update
// URL; stores the normalized folders in `folders`. Prints one line on `errors` and returns
// false when an option cannot be met: an unknown encoding or one that does not write ASCII
// as itself, a missing folder, a settings file that is not a file, cannot be read or is
// larger than kMaxSettingsBytes.
bool PrepareCatalog(const WriteOptions& options, CFileCatalog& catalog,
                    std::vector<std::wstring>* folders, std::ostream& errors);

// Runs the command: checks the options, loads the cache when one is given, adds each folder
// (its root name, then the scan of its tree), saves the manifests, then the cache, and
// reports. The output folder then holds exactly the new release: manifests that its previous
// version file listed and the new one does not are removed, files whose bytes are unchanged
// are left untouched. The save is refused, writing nothing, for an empty catalogue over a
// release that lists files (unless allowEmpty), for names, folders or a URL that the encoding
// cannot represent (unless lossy), and for two entries that share a folder and name. With
// dryRun, the command says what the save would do instead, with the exit code it would
// give, and writes nothing; a cache that
// cannot be read or written is warned about and changes neither the manifests nor the exit code.
// Prints what was written on `output` (unless quiet) and one line per problem on `errors`, both in
// UTF-8. Returns one of ExitCode. CFileException and other exceptions pass to the caller. While the
// manifests are saved, SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break, closing the console) are
// held back: the save stops and removes what it wrote, or completes its renames when they have
// begun; then the outcome is reported and the process ends as the interruption would have ended it
// (128 + the signal's number; STATUS_CONTROL_C_EXIT on Windows).
int RunWrite(const WriteOptions& options, std::ostream& output, std::ostream& errors);
