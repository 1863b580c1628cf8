// Times the window's add-folder path, ScanFolder, beside adding the same files one by one
// with AddFile as the walk finds them, on the folder given, and prints the ratio (AddFile's
// time over ScanFolder's: above 1 means the scan is faster). Both run once untimed first,
// so that the files are in the page cache, then in turns; the mean of the timed runs
// counts. Builds natively and for Windows, where it runs under Wine.
//
// Usage: window_scan_bench FOLDER [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "framework/console_main.h"
#include "framework/path.h"
#include "framework/text.h"

namespace {

// The seconds that `add` takes to fill a fresh catalogue, and the entries it made.
double Time(const std::function<void(CFileCatalog&)>& add, std::size_t* entries) {
    CFileCatalog catalog;
    const auto start = std::chrono::steady_clock::now();
    add(catalog);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    *entries = catalog.Entries().size();
    return elapsed.count();
}

}  // namespace

int ConsoleMain(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: window_scan_bench FOLDER [RUNS]\n");
        return 1;
    }
    const std::wstring folder = GetFullPath(WideFromUtf8(arguments[1]));
    const int runs = arguments.size() > 2 ? std::max(1, std::stoi(arguments[2])) : 3;
    const std::wstring rootName = GetRootName(folder);
    const auto scan = [&](CFileCatalog& catalog) { ScanFolder(catalog, folder, rootName); };
    const auto eachFile = [&](CFileCatalog& catalog) {
        WalkFolder(folder, rootName,
                   [&](std::wstring path, const std::shared_ptr<const CPendingRoot>& root) {
                       catalog.m_strRootName = root->m_strRootName;
                       catalog.m_strRootFolder = root->m_strRootFolder;
                       catalog.AddFile(path);
                   });
    };
    std::size_t scanned = 0;
    std::size_t added = 0;
    Time(scan, &scanned);
    Time(eachFile, &added);
    double scanSeconds = 0;
    double eachSeconds = 0;
    for (int run = 0; run < runs; ++run) {
        eachSeconds += Time(eachFile, &added);
        scanSeconds += Time(scan, &scanned);
    }
    scanSeconds /= runs;
    eachSeconds /= runs;
    std::printf("%zu files, mean of %d runs\n", scanned, runs);
    std::printf("AddFile one by one  %8.3f s\n", eachSeconds);
    std::printf("ScanFolder          %8.3f s\n", scanSeconds);
    std::printf("ratio               %8.2f\n", eachSeconds / scanSeconds);
    return scanned == added ? 0 : 1;
}
