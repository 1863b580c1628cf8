/*
 * Words the meaning of each command's exit codes and lays such a table out as the footer of a help
 * text. Four functions each build a fresh vector of rows, lowest code first, and ExitCodesHelp
 * wraps whichever vector it is given, whatever the command. Meanings are stored unwrapped because
 * the tests compare them word for word with single-line rows of the README and the man page, so a
 * change of wording here needs the same change in both documents.
 */
#include "cli/exit_code.h"

#include "catalog/file_entry.h"
#include "cli/help_format.h"
#include "cli/write_command.h"

namespace {

// The width of "  0  ": two spaces, a code of one character, two spaces. Continuation lines then
// start under the first word; the row of "128+n" begins its text at column 9 but continues at 5
// too.
constexpr std::size_t kMeaningIndent = 5;

}  // namespace

// The limits are spliced in from their constants, so a new value reaches the help by itself. The
// shift by 20 turns bytes into whole MiB, rounding down: 1048576 gives 1.
std::vector<ExitCodeMeaning> WriteExitCodes() {
    return {
        {"0", "every file was digested and every manifest written"},
        {"1",
         "done, with problems: manifests were written (or, for list, the rows printed) but "
         "some entries have problems: a file that could not be read (its MD5 is empty), a file "
         "that cannot be measured at all, such as one the user may not read (left out, as on "
         "Windows), a file that kept changing while it was read (read up to " +
             std::to_string(CFileEntry::kMaxReads) +
             " times; its MD5 is empty and its length 0), a folder that could not be listed, "
             "a name or URL the encoding cannot represent (list; write with --lossy, which "
             "writes it with \"?\"; a URL is named once), a kind whose manifest was refused; "
             "each is named on stderr, as are the warnings that leave the code alone (links "
             "back into the walk, items that are not regular files)"},
        {"2",
         "trouble, nothing was written: a wrong command line, a missing folder, a settings "
         "file that is missing, not a file, larger than " +
             std::to_string(kMaxSettingsBytes >> 20) +
             " MiB or whose COMMONURL holds a control character, an unknown encoding or one that "
             "does not write ASCII as itself, a "
             "--cache path that is not a cache, an output folder that cannot be created, a "
             "failed save (the last line says "
             "what the output folder holds), another writer of the output folder that did "
             "not finish within --wait seconds, no file catalogued over a release that lists "
             "files (without --allow-empty), a name, folder or URL that the encoding cannot "
             "represent (without --lossy), two added folders that hold the same path, or too "
             "little memory; one line on stderr per cause; also a standard output or error "
             "that could not be written, after a save that may have completed"},
        {"128+n",
         "(write) ended by signal n (SIGINT 130, SIGTERM 143, SIGHUP 129) during the "
         "save, after the save stopped cleanly or completed; on Windows Ctrl-C, "
         "Ctrl-Break and closing the console give 0xC000013A"},
    };
}

// A folder or file that could not be read falls under 1, as the comparison still ran; an unusable
// version file or manifest falls under 2, as it could not.
std::vector<ExitCodeMeaning> CheckExitCodes() {
    return {
        {"0",
         "the manifests match the tree: what write would write, URLs included when -u or "
         "--settings gives the URL"},
        {"1",
         "differences were found, one line each on stdout (also what an unfinished "
         "publish left in the folder, folders that could not be listed, files that could "
         "not be measured, a path that two added folders hold)"},
        {"2",
         "trouble, the check could not run: a wrong command line, a missing folder, a "
         "settings file that cannot be used, an unknown encoding or one that does not write "
         "ASCII as itself, a version file or manifest that cannot be read or is above the "
         "size limit for the tree, a malformed version file or one with a NUL byte, or too "
         "little memory; one line on stderr"},
    };
}

// The 1 GiB is plain text here and in VerifyExitCodes, so it follows no constant.
std::vector<ExitCodeMeaning> DiffExitCodes() {
    return {
        {"0",
         "the releases list the same files, with the same MD5s and lengths, in the same "
         "manifests"},
        {"1", "the releases differ"},
        {"2",
         "trouble, the comparison could not run: a wrong command line, a missing folder, an "
         "unknown encoding, a version file or manifest that is missing, cannot be read, is "
         "above 1 GiB or is malformed, a release that lists a path twice; one line on stderr "
         "naming the file and why"},
    };
}

std::vector<ExitCodeMeaning> VerifyExitCodes() {
    return {
        {"0", "the server serves every manifest and every file as listed"},
        {"1",
         "differences were found, one line each on stdout: a missing manifest or file (with "
         "its HTTP status), a URL that cannot be reached, a wrong length or MD5, a manifest "
         "that does not match its MD5_n, one that differs from the one in -o's folder"},
        {"2",
         "trouble, the verify could not run: a wrong command line, an unknown encoding, a "
         "version file that cannot be fetched, is above 1 GiB or is malformed"},
    };
}

// The line break goes before each entry, so the result ends without one, and an empty `codes`
// gives the heading alone.
std::string ExitCodesHelp(const std::vector<ExitCodeMeaning>& codes) {
    std::string help = "Exit codes:";
    for (const ExitCodeMeaning& code : codes) {
        const std::string start = "  " + code.code + "  ";
        // The code already fills part of the first line, so WrapText is told how much: 5 columns
        // for "0", 2 + 5 + 2 = 9 for "128+n".
        help += "\n" + start + WrapText(code.meaning, kMeaningIndent, kHelpWidth, start.size());
    }
    return help;
}
