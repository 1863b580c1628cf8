/*
 * Stores the state of a save as a small text file and reads it back strictly. The text is a format
 * line, a run line and a state line, then the targets and after them the removals, one name to a
 * line. Write puts it under a staged name first and then moves it over the journal, so the
 * journal's own name is not used for a half-written text. Read refuses the whole journal at the
 * first line that does not fit.
 */
#include "manifest/save_journal.h"

#include <string_view>

#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/text.h"
#include "manifest/save_names.h"

namespace {

constexpr std::string_view kFormatLine = "tarnvel-journal 2";
// Still read, but a journal of this format may hold no "remove" lines; Write uses the newer one.
constexpr std::string_view kFirstFormatLine = "tarnvel-journal 1";
constexpr size_t kJournalLimit = 1024 * 1024;

std::wstring JournalPath(const std::wstring& folder) {
    return folder + kPathSeparator + std::wstring(kJournalFileName);
}

const char* StateText(CSaveJournal::State state) {
    return state == CSaveJournal::committing ? "committing" : "staging";
}

}  // namespace

bool CSaveJournal::Write(const std::wstring& folder) const {
    std::string text = std::string(kFormatLine) + "\nrun " + Utf8FromWide(strRunId) + "\nstate " +
                       StateText(state) + "\n";
    for (const std::wstring& target : targets) {
        text += "target " + Utf8FromWide(target) + "\n";
    }
    for (const std::wstring& removal : removals) {
        text += "remove " + Utf8FromWide(removal) + "\n";
    }
    const std::wstring journal = JournalPath(folder);
    const std::wstring staged =
        folder + kPathSeparator + StagedFileName(kJournalFileName, strRunId);
    CFile file;
    if (!file.Open(staged.c_str(), CFile::modeCreateNew | CFile::modeWrite)) {
        return false;
    }
    try {
        file.Write(text.data(), static_cast<UINT>(text.size()));
        // Flushed before the move, so that the journal's name does not come to stand for contents
        // not yet written out.
        file.Flush();
        file.Close();
    } catch (const CFileException& error) {
        file.Abort();
        RemoveFile(staged);
        // Set again after the cleanup, whose calls may change the last error that the caller
        // reads.
        SetLastError(error.m_lOsError);
        return false;
    }
    if (!MoveFileReplacing(staged, journal)) {
        const DWORD error = GetLastError();
        RemoveFile(staged);
        SetLastError(error);
        return false;
    }
    // A false from here comes after the move: the new journal is already in place.
    return FlushFolder(folder);
}

// Fills the members while it checks the lines, so after `invalid` they may hold part of a journal
// and must not be used.
CSaveJournal::ReadResult CSaveJournal::Read(const std::wstring& folder) {
    *this = CSaveJournal();
    const std::wstring journal = JournalPath(folder);
    switch (GetPathKind(journal)) {
        case PathKind::missing:
            return missing;
        case PathKind::file:
            break;
        // Something other than a file under the journal's name, such as a folder, is invalid and
        // not missing.
        default:
            return invalid;
    }
    std::string text;
    try {
        CFile file;
        if (!file.Open(journal.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
            return invalid;
        }
        char buffer[16 * 1024];
        while (const UINT read = file.Read(buffer, sizeof buffer)) {
            text.append(buffer, read);
            if (text.size() > kJournalLimit) {
                return invalid;
            }
        }
        file.Close();
    } catch (const CFileException&) {
        return invalid;
    }
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // Each line must end in a newline, so a text cut off within a line is refused.
        if (end == std::string_view::npos) {
            return invalid;
        }
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    // Splits "key value" at one space: "run 42" with the key "run" gives "42", while "running" and
    // a bare "run" fail. On failure `value` keeps what it had.
    const auto valueOf = [](std::string_view line, std::string_view key, std::string_view* value) {
        if (line.substr(0, key.size()) != key || line.size() <= key.size() ||
            line[key.size()] != ' ') {
            return false;
        }
        *value = line.substr(key.size() + 1);
        return true;
    };
    std::string_view value;
    if (lines.size() < 3 || (lines[0] != kFormatLine && lines[0] != kFirstFormatLine) ||
        !valueOf(lines[1], "run", &value)) {
        return invalid;
    }
    strRunId = WideFromUtf8(value);
    if (!IsRunId(strRunId) || !valueOf(lines[2], "state", &value)) {
        return invalid;
    }
    if (value == "committing") {
        state = committing;
    } else if (value != "staging") {
        return invalid;
    }
    for (size_t i = 3; i < lines.size(); ++i) {
        std::vector<std::wstring>* names = &targets;
        // A target after a removal also goes into this branch, where it fails as a "remove" line;
        // this keeps the order that Write uses.
        if (!valueOf(lines[i], "target", &value) || !removals.empty()) {
            names = &removals;
            if (lines[0] == kFirstFormatLine || !valueOf(lines[i], "remove", &value)) {
                return invalid;
            }
        }
        std::wstring name = WideFromUtf8(value);
        // A save removes manifests only: a journal naming anything else is not ours.
        if (!IsPlainFileName(name) || (names == &removals && !IsManifestFileName(name))) {
            return invalid;
        }
        names->push_back(std::move(name));
    }
    return valid;
}
