/*
 * Turns a Win32 error and a file name into an exception with a coarse cause and a readable
 * message.
 */
#include "framework/file_exception.h"

#include <utility>

#include "framework/system_error.h"
#include "framework/text.h"

// GetErrorMessage reads the error code and the file name, so m_strWhat must stay declared after
// both: members are initialized in the order of their declaration. Changing the public fields
// later does not update the stored text.
CFileException::CFileException(DWORD osError, std::wstring fileName)
    : m_cause(CauseFromOsError(osError)),
      m_lOsError(osError),
      m_strFileName(std::move(fileName)),
      m_strWhat(Utf8FromWide(GetErrorMessage())) {}

CFileException::Cause CFileException::CauseFromOsError(DWORD osError) {
    switch (osError) {
        case ERROR_SUCCESS:
            return none;
        case ERROR_FILE_NOT_FOUND:
            return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return badPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
            return accessDenied;
        case ERROR_INVALID_HANDLE:
            return invalidFile;
        case ERROR_SHARING_VIOLATION:
            return sharingViolation;
        case ERROR_DISK_FULL:
            return diskFull;
        case ERROR_HANDLE_EOF:
            return endOfFile;
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return hardIO;
        // Any code without a case of its own ends here; m_lOsError still holds the exact error.
        default:
            return genericException;
    }
}

std::wstring CFileException::GetErrorMessage() const {
    std::wstring message = m_strFileName.empty() ? L"(unnamed file)" : m_strFileName;
    message += L": ";
    message += GetSystemErrorText(m_lOsError);
    return message;
}

const char* CFileException::what() const noexcept {
    // Only returns stored text, since a noexcept function must not build a string that could
    // throw; a default-constructed exception has none and gets the fixed words.
    return m_strWhat.empty() ? "file error" : m_strWhat.c_str();
}
