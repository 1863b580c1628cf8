/*
 * Tells a console from a redirected standard error: GetConsoleMode fails for files and pipes.
 */
#include <windows.h>

#include "framework/terminal.h"

bool IsStandardErrorTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}
