/*
 * Checks the `cpu.max` parser on texts alone, without cgroup files: rounding up, an optional final
 * newline, and no quota for "max", negative, zero, incomplete or malformed input.
 */
#include "framework/posix/cpu_quota.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(CpuQuotaTest, ReadsProcessorsFromCpuMaxRoundingUp) {
    const struct {
        std::string_view text;
        std::optional<unsigned> processors;
    } cases[] = {
        {"200000 100000\n", 2u},    {"150000 100000", 2u},          {"50000 100000\n", 1u},
        {"100000 100000", 1u},      {"max 100000\n", std::nullopt}, {"-1 100000", std::nullopt},
        {"0 100000", std::nullopt}, {"100000 0", std::nullopt},     {"100000", std::nullopt},
        {"", std::nullopt},         {"2x 1", std::nullopt},
    };
    for (const auto& c : cases) {
        // The text is printed on failure to show which case broke.
        EXPECT_EQ(ProcessorsInQuota(c.text), c.processors) << c.text;
    }
}

}  // namespace
