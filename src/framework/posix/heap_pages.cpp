/*
 * Adds a large-page setting to GLIBC_TUNABLES and executes the program again under it. The
 * restarted process finds the setting in its environment, gets no new value and runs on, which is
 * what ends the cycle.
 */
#include "framework/posix/heap_pages.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

constexpr char kVariable[] = "GLIBC_TUNABLES";
constexpr std::string_view kSetting = "glibc.malloc.hugetlb";

}  // namespace

std::optional<std::string> TunablesWithLargeHeapPages(const char* current) {
    std::string tunables = current ? current : "";
    // Only the name is searched for, so a value that turns the pages off counts as a choice too.
    if (tunables.find(kSetting) != std::string::npos) {
        return std::nullopt;
    }
    if (!tunables.empty()) {
        tunables += ':';
    }
    tunables.append(kSetting).append("=1");
    return tunables;
}

void RestartWithLargeHeapPages(char** argv) {
    if (getauxval(AT_SECURE) != 0) {
        return;
    }
    const char* current = std::getenv(kVariable);
    const std::optional<std::string> tunables = TunablesWithLargeHeapPages(current);
    if (!tunables) {
        return;
    }
    // Kept, so that a failed restart leaves the environment as it was.
    const std::optional<std::string> before =
        current ? std::optional<std::string>(current) : std::nullopt;
    if (setenv(kVariable, tunables->c_str(), 1) != 0) {
        return;
    }
    // On success execv does not return, so what follows runs only after a failure.
    execv("/proc/self/exe", argv);
    if (before) {
        setenv(kVariable, before->c_str(), 1);
    } else {
        unsetenv(kVariable);
    }
}
