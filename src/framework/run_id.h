// Run ids: names that no other save, in this process or another, uses at the same time.
#pragma once

#include <string>

// A new id of 16 lowercase hexadecimal digits: the process id and random bits.
std::wstring NewRunId();
