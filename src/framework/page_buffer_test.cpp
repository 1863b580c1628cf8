#include "framework/page_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(PageBufferTest, HoldsItsWholeSizeApartFromOtherBuffers) {
    // Sizes below, at and across a large page.
    for (std::size_t size :
         {std::size_t{1}, std::size_t{4096}, std::size_t{2 << 20}, std::size_t{(5 << 20) + 3}}) {
        CPageBuffer first(size);
        CPageBuffer second(size);
        ASSERT_EQ(first.Size(), size);
        std::memset(first.Data(), 0xA5, size);
        std::memset(second.Data(), 0x5A, size);
        EXPECT_EQ(first.Data()[0], 0xA5);
        EXPECT_EQ(first.Data()[size - 1], 0xA5) << size;
        EXPECT_EQ(second.Data()[size - 1], 0x5A) << size;
#ifdef __linux__
        // A large page can back the buffer only from a large page's boundary on.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.Data()) % (2 << 20), 0u) << size;
#endif
    }
}

}  // namespace
