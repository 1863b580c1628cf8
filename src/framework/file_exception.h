// The exception raised by CFile when a read, write, length query or close fails.
#pragma once

#include <exception>
#include <string>

#include "framework/platform_types.h"

class CFileException : public std::exception {
  public:
    // What went wrong, derived from the operating-system error.
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException() = default;
    // An exception for the Win32 error `osError` on the file `fileName`.
    CFileException(DWORD osError, std::wstring fileName);

    // The cause that belongs to a Win32 error code.
    static Cause CauseFromOsError(DWORD osError);

    // "<file>: <system error text>" as wide text, for message boxes and diagnostics.
    std::wstring GetErrorMessage() const;
    // The same text in UTF-8.
    const char* what() const noexcept override;

    Cause m_cause = none;
    DWORD m_lOsError = 0;
    std::wstring m_strFileName;

  private:
    std::string m_strWhat;
};
