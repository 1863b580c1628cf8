// Catalogues synthetic trees of 10,000, 100,000 and 1,000,000 small files (1,000 files per
// folder) with ScanFolder and prints the time per file at each size: constant per-file time
// means linear growth. The trees are made under the folder given as the argument (default:
// the system's temporary folder) and removed afterwards. Each tree is scanned once before
// the timed scans, so that every timed scan finds the files in the page cache with their
// access times already updated; the best timed scan counts. Wall-clock and processor time
// (user plus system) are both shown, since the machine may be shared.
//
// Usage: catalog_bench [folder]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "framework/text.h"

namespace {

constexpr int kFilesPerFolder = 1000;

// Creates `count` files of a few bytes below `root`, with plain system calls.
bool MakeTree(const std::string& root, int count) {
    if (mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return false;
    }
    for (int folder = 0; folder * kFilesPerFolder < count; ++folder) {
        const std::string folderPath = root + "/d" + std::to_string(folder);
        if (mkdir(folderPath.c_str(), 0755) != 0) {
            std::perror(folderPath.c_str());
            return false;
        }
        for (int file = 0; file < kFilesPerFolder && folder * kFilesPerFolder + file < count;
             ++file) {
            const std::string path = folderPath + "/f" + std::to_string(file) + ".txt";
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 ||
                write(fd, path.data(), path.size()) != static_cast<ssize_t>(path.size()) ||
                close(fd) != 0) {
                std::perror(path.c_str());
                return false;
            }
        }
    }
    return true;
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Processor time of this process so far, user plus system, in seconds; and its peak memory.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long MaxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct ScanTime {
    double wall;
    double processor;
};

// Scans `root` into a fresh catalogue; false when it did not catalogue `files` files.
bool TimeScan(const std::string& root, int files, ScanTime* time) {
    CFileCatalog catalog;
    const double processorStart = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    ScanFolder(catalog, WideFromUtf8(root), L"root");
    time->wall = Seconds(std::chrono::steady_clock::now() - start);
    time->processor = ProcessorSeconds() - processorStart;
    if (catalog.Entries().size() != static_cast<size_t>(files)) {
        std::fprintf(stderr, "catalogued %zu of %d files\n", catalog.Entries().size(), files);
        return false;
    }
    return true;
}

// Removes the benchmark's tree however the program leaves.
class TreeRemover {
  public:
    explicit TreeRemover(std::string root) : m_root(std::move(root)) {}
    ~TreeRemover() { Remove(); }
    void Remove() {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

  private:
    std::string m_root;
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const std::string root =
        (base / ("tarnvel-catalog-bench-" + std::to_string(getpid()))).string();
    TreeRemover remover(root);
    const struct {
        int files;
        int runs;  // the best run counts
    } kSizes[] = {{10000, 5}, {100000, 3}, {1000000, 1}};

    std::printf("%10s %10s %10s %12s %10s %12s %12s\n", "files", "create s", "scan s",
                "us per file", "cpu s", "cpu us/file", "max RSS MiB");
    double first[2] = {};
    double last[2] = {};
    for (const auto& size : kSizes) {
        const auto createStart = std::chrono::steady_clock::now();
        if (!MakeTree(root, size.files)) {
            return 1;
        }
        const double create = Seconds(std::chrono::steady_clock::now() - createStart);
        ScanTime best{};
        // Run 0 is the untimed warm-up.
        for (int run = 0; run <= size.runs; ++run) {
            ScanTime time;
            if (!TimeScan(root, size.files, &time)) {
                return 1;
            }
            best.wall = run <= 1 ? time.wall : std::min(best.wall, time.wall);
            best.processor = run <= 1 ? time.processor : std::min(best.processor, time.processor);
        }
        const double perFile[2] = {best.wall / size.files * 1e6, best.processor / size.files * 1e6};
        std::printf("%10d %10.2f %10.3f %12.2f %10.3f %12.2f %12.0f\n", size.files, create,
                    best.wall, perFile[0], best.processor, perFile[1], MaxResidentKiB() / 1024.0);
        std::fflush(stdout);
        for (int i = 0; i < 2; ++i) {
            first[i] = first[i] == 0 ? perFile[i] : first[i];
            last[i] = perFile[i];
        }
        remover.Remove();
    }
    std::printf("per-file time, 1,000,000 files / 10,000 files: %.2f wall-clock, %.2f processor\n",
                last[0] / first[0], last[1] / first[1]);
    return 0;
}
