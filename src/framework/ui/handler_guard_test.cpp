/*
 * Checks the texts for a file error, a standard exception and a thrown value of another type,
 * without showing a box.
 */
#include "framework/ui/handler_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/file_exception.h"
#include "framework/system_error.h"

namespace {

TEST(HandlerGuardTest, FileErrorNamesTheFileAndTheSystemError) {
    const std::wstring text = DescribeHandlerException(
        std::make_exception_ptr(CFileException(ERROR_DISK_FULL, L"C:\\out\\0.json")));
    EXPECT_NE(text.find(L"C:\\out\\0.json"), std::wstring::npos) << text;
    EXPECT_NE(text.find(GetSystemErrorText(ERROR_DISK_FULL)), std::wstring::npos) << text;
}

TEST(HandlerGuardTest, OtherErrorsShowTheirMessage) {
    EXPECT_NE(DescribeHandlerException(std::make_exception_ptr(std::length_error("list too long")))
                  .find(L"list too long"),
              std::wstring::npos);
    // An int is no std::exception, so it takes the catch-all branch, which has no message to
    // quote.
    EXPECT_FALSE(DescribeHandlerException(std::make_exception_ptr(42)).empty());
}

}  // namespace
