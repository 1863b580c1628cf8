/*
 * Turns a Win32 error code into text for a message. A code that maps to an errno takes the C
 * library's description; the others are matched against fixed English sentences, and a code with
 * no sentence still yields its number.
 */
#include <cstring>
#include <string>

#include "framework/posix/errno_error.h"
#include "framework/system_error.h"
#include "framework/text.h"

std::wstring GetSystemErrorText(DWORD error) {
    // The system's own words for what it reported, as strerror has them.
    if (const int number = ErrnoFromWin32Error(error); number != 0) {
        // Unlike strerror, strerrordesc_np does not translate its text and returns null for an
        // unknown number; the fallback then shows the errno, not the Win32 code.
        const char* text = strerrordesc_np(number);
        return text ? WideFromUtf8(text) : L"error " + std::to_wstring(number);
    }
    // Codes that no errno stands for: those the layer sets for conditions of its own.
    switch (error) {
        case ERROR_SUCCESS:
            return L"The operation completed successfully.";
        case ERROR_BAD_FORMAT:
            return L"An attempt was made to load a program with an incorrect format.";
        case ERROR_NO_MORE_FILES:
            return L"There are no more files.";
        case ERROR_WRITE_FAULT:
            return L"The system cannot write to the specified device.";
        case ERROR_READ_FAULT:
            return L"The system cannot read from the specified device.";
        case ERROR_SHARING_VIOLATION:
            return L"The process cannot access the file because it is being used by another "
                   L"process.";
        case ERROR_HANDLE_EOF:
            return L"Reached the end of the file.";
        case ERROR_INVALID_NAME:
            return L"The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_DIRECTORY:
            return L"The directory name is invalid.";
        case ERROR_RESOURCE_DATA_NOT_FOUND:
            return L"The specified image file did not contain a resource section.";
        case ERROR_RESOURCE_TYPE_NOT_FOUND:
            return L"The specified resource type cannot be found in the image file.";
        // The number here is the Win32 code itself, so "error 5000" from this branch and the same
        // form from the errno branch count in different numberings.
        default:
            return L"error " + std::to_wstring(error);
    }
}
