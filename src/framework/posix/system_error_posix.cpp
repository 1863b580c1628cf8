/*
 * Gives fixed English sentences for the Win32 error codes listed here, since a POSIX system has no
 * text for them. The switch returns string constants without a line end, so callers can put them
 * inside a longer message. A code without a case still yields text that shows its number.
 */
#include <string>

#include "framework/system_error.h"

std::wstring GetSystemErrorText(DWORD error) {
    switch (error) {
        // Success has a sentence of its own, so a zero code does not come out as "error 0".
        case ERROR_SUCCESS:
            return L"The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND:
            return L"The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return L"The system cannot find the path specified.";
        case ERROR_TOO_MANY_OPEN_FILES:
            return L"The system cannot open the file.";
        case ERROR_ACCESS_DENIED:
            return L"Access is denied.";
        case ERROR_INVALID_HANDLE:
            return L"The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return L"Not enough memory resources are available to process this command.";
        case ERROR_BAD_FORMAT:
            return L"An attempt was made to load a program with an incorrect format.";
        case ERROR_NO_MORE_FILES:
            return L"There are no more files.";
        case ERROR_WRITE_FAULT:
            return L"The system cannot write to the specified device.";
        case ERROR_READ_FAULT:
            return L"The system cannot read from the specified device.";
        case ERROR_GEN_FAILURE:
            return L"A device attached to the system is not functioning.";
        case ERROR_SHARING_VIOLATION:
            // The two literals are joined into one, so the space at the end of the first is
            // needed.
            return L"The process cannot access the file because it is being used by another "
                   L"process.";
        case ERROR_HANDLE_EOF:
            return L"Reached the end of the file.";
        case ERROR_NOT_SUPPORTED:
            return L"The request is not supported.";
        case ERROR_INVALID_PARAMETER:
            return L"The parameter is incorrect.";
        case ERROR_DISK_FULL:
            return L"There is not enough space on the disk.";
        case ERROR_INVALID_NAME:
            return L"The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_DIR_NOT_EMPTY:
            return L"The directory is not empty.";
        case ERROR_BUSY:
            return L"The requested resource is in use.";
        case ERROR_ALREADY_EXISTS:
            return L"Cannot create a file when that file already exists.";
        case ERROR_FILENAME_EXCED_RANGE:
            return L"The filename or extension is too long.";
        case ERROR_CANT_RESOLVE_FILENAME:
            return L"The name of the file cannot be resolved by the system.";
        // This code and the two resource codes below speak of files and images, not of a failed
        // system call; code that inspects a file can return them directly.
        case ERROR_RESOURCE_DATA_NOT_FOUND:
            return L"The specified image file did not contain a resource section.";
        case ERROR_RESOURCE_TYPE_NOT_FOUND:
            return L"The specified resource type cannot be found in the image file.";
        default:
            // DWORD is unsigned, so the number is printed in decimal and never negative:
            // 0xFFFFFFFF gives "error 4294967295".
            return L"error " + std::to_wstring(error);
    }
}
