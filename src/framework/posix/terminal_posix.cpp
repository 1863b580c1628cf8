/*
 * Queries standard error's descriptor afresh on each call, so a resized terminal reports its new
 * width.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "framework/terminal.h"

bool IsStandardErrorTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::size_t GetStandardErrorColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    // Can be 0 even on success, when the terminal's size was never set.
    return size.ws_col;
}
