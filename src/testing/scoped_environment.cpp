/*
 * Changes environment variables for a while by noting each old value before the change and putting
 * the values back on destruction.
 */
#include "testing/scoped_environment.h"

#include <cstdlib>

#include "framework/environment.h"
#include "framework/text.h"

namespace testing_support {

namespace {

void Put(const std::wstring& name, const std::optional<std::wstring>& value) {
    // The one place where the tests change their environment; each platform has its call.
#ifdef _WIN32
    _wputenv_s(name.c_str(), value ? value->c_str() : L"");
#else
    if (value) {
        setenv(Utf8FromWide(name).c_str(), Utf8FromWide(*value).c_str(), 1);
    } else {
        unsetenv(Utf8FromWide(name).c_str());
    }
#endif
}

}  // namespace

ScopedEnvironment::~ScopedEnvironment() {
    // Backwards, because a variable set twice is saved twice: from A to B to C it saves A, then B,
    // and A must be restored last.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        Put(saved->first, saved->second);
    }
}

void ScopedEnvironment::Set(const std::wstring& name, const std::optional<std::wstring>& value) {
    m_saved.emplace_back(name, GetEnvironmentText(name.c_str()));
    Put(name, value);
}

}  // namespace testing_support
