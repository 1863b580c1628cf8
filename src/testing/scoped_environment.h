// Environment variables set for the length of a test and restored afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    // Restores every variable that Set changed, in reverse order.
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets `name` to `value`, or removes it when `value` is nothing.
    void Set(const std::wstring& name, const std::optional<std::wstring>& value);

  private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> m_saved;
};

}  // namespace testing_support
