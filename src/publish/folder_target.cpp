#include "publish/folder_target.h"

#include "framework/file.h"
#include "framework/file_exception.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/run_id.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "manifest/save_names.h"

namespace {

CTargetResult Done() {
    CTargetResult result;
    result.m_outcome = CTargetResult::done;
    return result;
}

// A failure of `operation` on `path`, with the last error's text.
CTargetResult Failure(const char* operation, const std::wstring& path) {
    CTargetResult result;
    result.m_outcome = CTargetResult::failed;
    result.m_strMessage = std::string(operation) + " " + Utf8FromWide(path) + ": " +
                          Utf8FromWide(GetSystemErrorText(GetLastError()));
    return result;
}

// Makes every missing folder on the way to the file `path` below `root`.
bool MakeParents(const std::wstring& root, const std::wstring& path) {
    for (size_t separator = path.find(kPathSeparator, root.size() + 1);
         separator != std::wstring::npos; separator = path.find(kPathSeparator, separator + 1)) {
        const std::wstring folder = path.substr(0, separator);
        if (!IsFolder(folder) && !CreateFolder(folder) && !IsFolder(folder)) {
            return false;
        }
    }
    return true;
}

// Writes the bytes of `source` into a new file `staged`, forced to the disk. Raises
// CFileException when it cannot.
void CopyIntoNewFile(const std::wstring& source, const std::wstring& staged) {
    CFile in;
    CFileException error;
    if (!in.Open(source.c_str(), CFile::modeRead | CFile::shareDenyWrite, &error)) {
        throw error;
    }
    CFile out;
    if (!out.Open(staged.c_str(), CFile::modeWrite | CFile::modeCreateNew | CFile::shareExclusive,
                  &error)) {
        throw error;
    }
    std::string buffer(256 * 1024, '\0');
    for (UINT got; (got = in.Read(buffer.data(), static_cast<UINT>(buffer.size()))) != 0;) {
        out.Write(buffer.data(), got);
    }
    out.Flush();
    out.Close();
}

}  // namespace

CFolderTarget::CFolderTarget(std::wstring root) : m_strRoot(std::move(root)) {}

std::string CFolderTarget::Describe() const {
    return Utf8FromWide(m_strRoot);
}

std::wstring CFolderTarget::PathOf(const std::string& path) const {
    std::wstring full = m_strRoot + kPathSeparator + WideFromUtf8(path);
    for (wchar_t& c : full) {
        if (c == L'/') {
            c = kPathSeparator;
        }
    }
    return full;
}

CTargetResult CFolderTarget::DoPut(const std::string& path, const std::wstring& source,
                                   const std::string&) {
    const std::wstring target = PathOf(path);
    if (!MakeParents(m_strRoot, target)) {
        return Failure("cannot make the folders of", target);
    }
    const size_t nameStart = target.rfind(kPathSeparator) + 1;
    const std::wstring staged =
        target.substr(0, nameStart) + StagedFileName(target.substr(nameStart), NewRunId());
    try {
        CopyIntoNewFile(source, staged);
    } catch (const CFileException& error) {
        RemoveFile(staged);
        CTargetResult result;
        result.m_strMessage = error.what();
        return result;
    }
    if (!MoveFileReplacing(staged, target)) {
        CTargetResult result = Failure("cannot put in place", target);
        RemoveFile(staged);
        return result;
    }
    FlushFolder(target.substr(0, nameStart - 1));
    return Done();
}

CTargetResult CFolderTarget::DoCopy(const std::string& from, const std::string& to) {
    const std::wstring source = PathOf(from);
    if (GetPathKind(source) != PathKind::file) {
        CTargetResult result;
        result.m_outcome = CTargetResult::missing;
        result.m_strMessage = "copy " + Utf8FromWide(source) + ": no such file";
        return result;
    }
    return DoPut(to, source, {});
}

CTargetResult CFolderTarget::DoDelete(const std::string& path) {
    const std::wstring target = PathOf(path);
    if (GetPathKind(target) == PathKind::missing) {
        CTargetResult result;
        result.m_outcome = CTargetResult::missing;
        result.m_strMessage = "remove " + Utf8FromWide(target) + ": no such file";
        return result;
    }
    if (!RemoveFile(target)) {
        return Failure("cannot remove", target);
    }
    return Done();
}

CTargetResult CFolderTarget::DoStat(const std::string& path) {
    const std::wstring target = PathOf(path);
    CFileState state;
    if (GetPathKind(target) != PathKind::file || !CFile::GetPathState(target, &state)) {
        CTargetResult result;
        result.m_outcome = CTargetResult::missing;
        result.m_strMessage = Utf8FromWide(target) + ": no such file";
        return result;
    }
    CTargetResult result = Done();
    result.m_nSize = state.m_nLength;
    return result;
}
