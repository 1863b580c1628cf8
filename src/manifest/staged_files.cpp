#include "manifest/staged_files.h"

#include <string_view>

#include "framework/file.h"
#include "framework/file_system.h"

namespace {

// Suffixes of the files of ours beside a target: its new content until it is put in
// place, and the copy of its previous content until the commit is over.
constexpr std::wstring_view kTemporarySuffix = L".tarnvel-new";
constexpr std::wstring_view kPreviousSuffix = L".tarnvel-old";

}  // namespace

CStagedFiles::~CStagedFiles() {
    for (const Staged& file : m_files) {
        if (!file.inPlace) {
            RemoveFile(file.temporary);
        }
        if (!file.previous.empty()) {
            RemoveFile(file.previous);
        }
    }
}

std::wstring CStagedFiles::Add(const std::wstring& target) {
    m_files.push_back({target, target + std::wstring(kTemporarySuffix), {}, false});
    return m_files.back().temporary;
}

std::vector<std::wstring> CStagedFiles::Targets() const {
    std::vector<std::wstring> targets;
    for (const Staged& file : m_files) {
        targets.push_back(file.target);
    }
    return targets;
}

bool CStagedFiles::Commit(std::wstring* failedTarget) {
    const auto fail = [&](const Staged& file) {
        const DWORD error = GetLastError();
        *failedTarget = file.target;
        RollBack();
        SetLastError(error);
        return false;
    };
    for (Staged& file : m_files) {
        const std::wstring copy = file.target + std::wstring(kPreviousSuffix);
        bool existed = false;
        if (!CopyPrevious(file.target, copy, &existed)) {
            return fail(file);
        }
        if (existed) {
            file.previous = copy;
        }
    }
    for (Staged& file : m_files) {
        if (!MoveFileReplacing(file.temporary, file.target)) {
            return fail(file);
        }
        file.inPlace = true;
    }
    for (Staged& file : m_files) {
        if (!file.previous.empty()) {
            Discard(file.previous);
            file.previous.clear();
        }
    }
    return true;
}

bool CStagedFiles::CopyPrevious(const std::wstring& file, const std::wstring& copy, bool* existed) {
    *existed = false;
    CFile in;
    if (!in.Open(file.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    *existed = true;
    CFile out;
    if (!out.Open(copy.c_str(), CFile::modeCreate | CFile::modeWrite)) {
        return false;
    }
    try {
        char buffer[64 * 1024];
        while (const UINT read = in.Read(buffer, sizeof buffer)) {
            out.Write(buffer, read);
        }
        out.Close();
        in.Close();
    } catch (const CFileException& error) {
        out.Abort();
        RemoveFile(copy);
        SetLastError(error.m_lOsError);
        return false;
    }
    return true;
}

void CStagedFiles::RollBack() {
    for (auto file = m_files.rbegin(); file != m_files.rend(); ++file) {
        if (!file->inPlace) {
            Discard(file->temporary);
            if (!file->previous.empty()) {
                Discard(file->previous);
            }
        } else if (file->previous.empty()) {
            // The target did not exist before.
            Discard(file->target);
        } else if (!MoveFileReplacing(file->previous, file->target)) {
            // The copy is all that is left of the previous file: it stays.
            m_leftovers.push_back(file->previous);
        }
    }
    m_files.clear();
}

void CStagedFiles::Discard(const std::wstring& file) {
    if (!RemoveFile(file) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        m_leftovers.push_back(file);
    }
}
