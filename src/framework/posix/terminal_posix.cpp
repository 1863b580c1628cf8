/*
 * Asks isatty about standard error; a failed query counts as no.
 */
#include <unistd.h>

#include "framework/terminal.h"

bool IsStandardErrorTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}
