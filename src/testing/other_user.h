// Running test code as an unprivileged user, for what such a user may not read (Linux).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// The user and group that RunAsOtherUser switches to: nobody and nogroup.
constexpr unsigned kOtherUserId = 65534;

// Runs `body` in a child process that runs as user and group kOtherUserId, without
// supplementary groups, and returns the text `body` returned. Returns nothing, with
// `whyNot` set, when that cannot be done: the test does not run as root, the change of user
// fails, or `reachable` (a folder the body needs) cannot be entered by that user. A child
// that crashes or does not end within a minute fails the test. `body` must not use the
// test framework's assertions: they would be lost with the child.
std::optional<std::string> RunAsOtherUser(const std::wstring& reachable,
                                          const std::function<std::string()>& body,
                                          std::string* whyNot);

// Makes `folder` and everything below it readable by every user, its folders writable too,
// so that the other user can walk it and write into it.
void OpenToEveryone(const std::wstring& folder);

}  // namespace testing_support
