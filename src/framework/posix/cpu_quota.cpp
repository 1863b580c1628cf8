/*
 * Turns cgroup CPU limits into a processor count. ProcessorsInCgroupQuota goes through the
 * process's cgroup memberships, TightestQuota climbs from each group to the root, and
 * ProcessorsInQuota judges each text on the way. The v1 quota and period files are joined into the
 * form of a v2 `cpu.max`, so one parser serves both. A file that cannot be read yields an empty
 * text and so counts as no quota, not as an error.
 */
#include "framework/posix/cpu_quota.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The check of the end rejects trailing text such as "2x", and the unsigned type rejects the "-1"
// that v1 uses for no limit.
bool ParseCount(std::string_view text, unsigned long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tightest quota of `group` and of every group above it, each read by `readCpuMax` as a
// `cpu.max` text.
template <typename ReadCpuMax>
std::optional<unsigned> TightestQuota(std::string group, ReadCpuMax readCpuMax) {
    std::optional<unsigned> tightest;
    for (;;) {
        const std::optional<unsigned> quota = ProcessorsInQuota(readCpuMax(group));
        if (quota && (!tightest || *quota < *tightest)) {
            tightest = quota;
        }
        const std::size_t slash = group.find_last_of('/');
        if (slash == std::string::npos || group == "/") {
            return tightest;
        }
        // Cuts the last component but keeps the root's slash: "/a/b" becomes "/a", then "/", which
        // is still read before the loop ends.
        group.erase(std::max<std::size_t>(slash, 1));
    }
}

}  // namespace

std::optional<unsigned> ProcessorsInQuota(std::string_view cpuMax) {
    if (!cpuMax.empty() && cpuMax.back() == '\n') {
        cpuMax.remove_suffix(1);
    }
    const std::size_t blank = cpuMax.find(' ');
    unsigned long long quota = 0;
    unsigned long long period = 0;
    if (blank == std::string_view::npos || !ParseCount(cpuMax.substr(0, blank), quota) ||
        !ParseCount(cpuMax.substr(blank + 1), period) || quota == 0 || period == 0) {
        return std::nullopt;
    }
    // A quota of 150000 in a period of 100000 gives 249999 / 100000 = 2; the cap of 1048576 keeps
    // the result within unsigned.
    return static_cast<unsigned>(
        std::min<unsigned long long>((quota + period - 1) / period, 1u << 20));
}

std::optional<unsigned> ProcessorsInCgroupQuota() {
    // Each line of /proc/self/cgroup is "ID:CONTROLLERS:PATH"; "0::PATH" is the unified (v2)
    // hierarchy, a line whose controllers include "cpu" the v1 one, which hybrid systems use.
    std::ifstream membership("/proc/self/cgroup");
    std::optional<unsigned> tightest;
    for (std::string line; std::getline(membership, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        // The added commas let ",cpu," match a whole name: "cpu,cpuacct" matches, "cpuset" does
        // not. An empty list becomes ",,".
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        const std::string group = line.substr(second + 1);
        std::optional<unsigned> quota;
        if (controllers == ",,") {
            quota = TightestQuota(group, [](const std::string& path) {
                return ReadSmallFile("/sys/fs/cgroup" + path + "/cpu.max");
            });
        } else if (controllers.find(",cpu,") != std::string::npos) {
            quota = TightestQuota(group, [&](const std::string& path) {
                const std::string folder =
                    "/sys/fs/cgroup/" + controllers.substr(1, controllers.size() - 2) + path;
                std::string quotaText = ReadSmallFile(folder + "/cpu.cfs_quota_us");
                std::string periodText = ReadSmallFile(folder + "/cpu.cfs_period_us");
                // A newline left after the quota would make ParseCount reject it.
                std::erase(quotaText, '\n');
                std::erase(periodText, '\n');
                return quotaText + " " + periodText;
            });
        }
        if (quota && (!tightest || *quota < *tightest)) {
            tightest = quota;
        }
    }
    return tightest;
}
