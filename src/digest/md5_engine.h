// Which path the multi-buffer MD5 engine runs: portable code, AVX2 or AVX-512. Every path
// gives the same digests; they differ only in speed and in what the processor must have.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

enum class MD5Engine {
    Scalar,  // portable code, on every processor: 4 streams interleaved (see kScalarLanes)
    Avx2,    // vectors of 8 32-bit lanes, two interleaved: 16 streams; needs AVX2
    Avx512,  // vectors of 16 32-bit lanes, two interleaved: 32 streams; needs AVX-512F
};

// The environment variable that forces the engine: "scalar", "avx2" or "avx512".
inline constexpr const char* kMD5EngineVariable = "TARNVEL_MD5_ENGINE";

// The engine's name as the environment variable spells it.
const char* GetMD5EngineName(MD5Engine engine);
// The engine that `name` spells; none for any other text.
std::optional<MD5Engine> ParseMD5EngineName(std::string_view name);

// How many streams the engine digests at once.
std::size_t GetMD5EngineLanes(MD5Engine engine);
// Whether this processor, with this operating system, can run `engine`.
bool IsMD5EngineSupported(MD5Engine engine);

// The engine for a request: the engine that `requested` names when the processor supports
// it, otherwise (also for null, an unknown name or an unsupported engine) the widest one
// that it supports.
MD5Engine ChooseMD5Engine(const char* requested);

// The engine that schedulers use by default: the one last given to ForceMD5Engine, else
// ChooseMD5Engine of the environment variable, read once.
MD5Engine GetActiveMD5Engine();
// Makes `engine` the default for the whole process, for tests and benchmarks. Returns
// false, changing nothing, when the processor cannot run it.
bool ForceMD5Engine(MD5Engine engine);
