/*
 * Passes the arguments to GoogleTest, which takes out the flags it knows, and returns the result
 * of all tests.
 */
#include <gtest/gtest.h>

#include "framework/console_main.h"

int ConsoleMain(const std::vector<std::string>& arguments) {
    // InitGoogleTest wants writable strings, which must outlive the pointers in argv.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(copies.size());
    testing::InitGoogleTest(&argc, argv.data());
    return RUN_ALL_TESTS();
}
