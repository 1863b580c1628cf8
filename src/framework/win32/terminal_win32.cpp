/*
 * Queries the console behind standard error; when it is redirected to a file or pipe, the queries
 * fail, giving false and 0.
 */
#include <windows.h>

#include "framework/terminal.h"

bool IsStandardErrorTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

std::size_t GetStandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return 0;
    }
    // Both edges are inclusive: 0 to 119 is 120 columns.
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}
