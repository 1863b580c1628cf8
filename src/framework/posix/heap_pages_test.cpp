#include "framework/posix/heap_pages.h"

#include <gtest/gtest.h>

namespace {

// The operator's own tunables survive; any choice about large heap pages, theirs or a
// restart's, is left alone so that the program restarts at most once.
TEST(HeapPagesTest, TunablesKeepWhatWasSetAndAddLargePagesOnce) {
    struct Case {
        const char* current;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=1", std::nullopt},
        {"glibc.malloc.hugetlb=0", std::nullopt},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TunablesWithLargeHeapPages(c.current), c.expected)
            << (c.current ? c.current : "(unset)");
    }
}

}  // namespace
