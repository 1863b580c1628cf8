/*
 * Builds hooks that return 0 to let a file operation run, or an error code in its place. Their
 * state sits behind shared pointers, so copies of one hook count together.
 */
#include "testing/fault_hooks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "testing/temp_tree.h"

namespace testing_support {

FaultHook FailFirstOpen(DWORD error) {
    auto opened = std::make_shared<bool>(false);
    return [opened, error](FileOperation operation, const std::wstring&) -> DWORD {
        if (operation != FileOperation::Open || *opened) {
            return 0;
        }
        *opened = true;
        return error;
    };
}

FaultHook ChangeDuringReads(std::wstring path, std::vector<ReadChange> changes,
                            std::shared_ptr<ChangeCounts> counts) {
    // The reads since the last open, and the change that this open gets.
    auto reads = std::make_shared<std::atomic<int>>(0);
    auto change = std::make_shared<std::atomic<ReadChange>>(ReadChange::none);
    return [path = std::move(path), changes = std::move(changes), counts, reads, change](
               FileOperation operation, const std::wstring& target) -> DWORD {
        if (target != path) {
            return 0;
        }
        if (operation == FileOperation::Open) {
            const std::size_t opened = static_cast<std::size_t>(++counts->opens);
            // With changes {grow, none}, open 1 takes index 0, open 2 index 1, and open 3 stays at
            // min(3, 2) - 1 = 1.
            change->store(changes.empty() ? ReadChange::none
                                          : changes[std::min(opened, changes.size()) - 1]);
            reads->store(0);
            return 0;
        }
        // The count passes 2 once after each open, so an open brings at most one change.
        if (operation != FileOperation::Read || ++*reads != 2 ||
            change->load() == ReadChange::none) {
            return 0;
        }
        const std::filesystem::path file = FsPath(path);
        const auto written = std::filesystem::last_write_time(file);
        {
            // Opening for both input and output keeps the content; output alone would truncate the
            // file.
            std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
            const char first = static_cast<char>(stream.get());
            stream.seekp(0);
            // The complement differs from any byte: 0x61 becomes 0x9E.
            stream.put(static_cast<char>(~first));
            if (change->load() == ReadChange::grow) {
                stream.seekp(0, std::ios::end);
                stream.put('+');
            }
        }
        // The stream is closed by now; a later flush would move the write time again.
        if (change->load() == ReadChange::hidden) {
            std::filesystem::last_write_time(file, written);
        }
        ++counts->changes;
        return 0;
    };
}

}  // namespace testing_support
