/*
 * Runs a function in a forked child that has given up root, and brings the text it returns back
 * through a pipe. RunChild reports through its exit code how far it got, and the parent turns that
 * into the text or a reason in `whyNot`, which must not be null. Missing root, a refused switch or
 * an unreachable folder gives only the reason; a failed pipe or fork, a crash or a timeout also
 * fails the test.
 */
#include "testing/other_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "framework/text.h"
#include "testing/temp_tree.h"

namespace testing_support {

namespace {

// The child's exit codes.
constexpr int kRan = 0;
constexpr int kNoSwitch = 3;
constexpr int kUnreachable = 4;

constexpr auto kTimeLimit = std::chrono::seconds(60);

// Writes all of `text` to `fd`.
void WriteAll(int fd, const std::string& text) {
    // write may take only part of the text, so it goes on from where the last call stopped.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void RunChild(int fd, const std::wstring& reachable,
                           const std::function<std::string()>& body) {
    // The user is switched last, since dropping the groups needs root. Supplementary groups left
    // in place could still grant access that the other user lacks.
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUserId) != 0 || setuid(kOtherUserId) != 0 ||
        getuid() != kOtherUserId) {
        _exit(kNoSwitch);
    }
    // access judges by the real user id, which setuid has changed as well when called as root.
    if (access(Utf8FromWide(reachable).c_str(), R_OK | X_OK) != 0) {
        _exit(kUnreachable);
    }
    // The body works on the child's copy of memory, so only its text reaches the parent.
    WriteAll(fd, body());
    // _exit skips exit handlers and the flushing of stdio buffers inherited from the parent, whose
    // output could otherwise appear twice.
    _exit(kRan);
}

}  // namespace

std::optional<std::string> RunAsOtherUser(const std::wstring& reachable,
                                          const std::function<std::string()>& body,
                                          std::string* whyNot) {
    if (geteuid() != 0) {
        *whyNot = "the tests do not run as root, so they cannot run as another user";
        return std::nullopt;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        *whyNot = "no pipe";
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        RunChild(ends[1], reachable, body);
    }
    // While the parent held a write end, read would never report the end. After a failed fork this
    // closes the last one, so the loop below ends at once.
    close(ends[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    bool timedOut = false;
    // The pipe is emptied before waitpid, because a child with more text than the pipe holds would
    // block in write and never exit.
    for (char buffer[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{ends[0], POLLIN, 0};
        // The time left is worked out anew each round, so the limit covers the whole output and
        // not each chunk.
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) == 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        *whyNot = "no child process";
        return std::nullopt;
    }
    if (timedOut) {
        // Without this, waitpid would wait on a child that hangs.
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (timedOut || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child running as another user crashed or did not end in time: "
                      << text;
        *whyNot = "the child failed";
        return std::nullopt;
    }
    switch (WEXITSTATUS(status)) {
        case kRan:
            return text;
        case kNoSwitch:
            *whyNot = "cannot switch to user " + std::to_string(kOtherUserId);
            return std::nullopt;
        case kUnreachable:
            *whyNot =
                "user " + std::to_string(kOtherUserId) + " cannot reach " + Utf8FromWide(reachable);
            return std::nullopt;
        default:
            ADD_FAILURE() << "the child ended with " << WEXITSTATUS(status);
            *whyNot = "the child failed";
            return std::nullopt;
    }
}

void OpenToEveryone(const std::wstring& folder) {
    using std::filesystem::perms;
    const auto open = [](const std::filesystem::path& path, bool isFolder) {
        // Bits are only added: a file with mode 0600 becomes 0644, a folder with 0700 becomes
        // 0777.
        std::filesystem::permissions(
            path,
            isFolder ? perms::all : perms::owner_read | perms::group_read | perms::others_read,
            std::filesystem::perm_options::add);
    };
    // The iterator below does not yield the folder itself. Its parent folders are left as they
    // are.
    open(FsPath(folder), true);
    for (const auto& item : std::filesystem::recursive_directory_iterator(FsPath(folder))) {
        open(item.path(), item.is_directory());
    }
}

}  // namespace testing_support
