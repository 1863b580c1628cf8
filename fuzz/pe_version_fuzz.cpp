// Feeds arbitrary bytes to the PE version reader: it must fail cleanly, never over-read.
#include <cstddef>
#include <cstdint>

#include "framework/posix/pe_version_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CPeMemorySource source(data, size);
    VS_FIXEDFILEINFO info;
    ReadPeFixedFileInfo(source, &info);
    return 0;
}
