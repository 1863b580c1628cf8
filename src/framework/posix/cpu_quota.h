// The CPU quota of a Linux cgroup (v2), in processors' worth of time.
#pragma once

#include <optional>
#include <string_view>

// The processors' worth of time that a `cpu.max` text ("QUOTA PERIOD", or "max PERIOD" for
// none) allows, rounded up; nothing when it sets no quota or is not such a text.
std::optional<unsigned> ProcessorsInQuota(std::string_view cpuMax);

// The tightest quota of the process's own cgroup and of every cgroup above it; nothing when
// none sets one or the cgroup files cannot be read.
std::optional<unsigned> ProcessorsInCgroupQuota();
