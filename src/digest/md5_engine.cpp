/*
 * Decides which MD5 engine the process uses. An engine set by ForceMD5Engine comes first;
 * otherwise the environment variable is asked once, and ChooseMD5Engine falls back to the widest
 * engine the processor supports.
 */
#include "digest/md5_engine.h"

#include <atomic>
#include <cstdlib>

#include "digest/md5_lanes_kernel.h"

namespace {

// The order matters to ChooseMD5Engine, which takes the first supported entry.
constexpr MD5Engine kWidestFirst[] = {MD5Engine::Avx512, MD5Engine::Avx2, MD5Engine::Scalar};

// The engine forced for the process, or -1.
std::atomic<int> g_forcedEngine{-1};

}  // namespace

const char* GetMD5EngineName(MD5Engine engine) {
    switch (engine) {
        case MD5Engine::Avx2:
            return "avx2";
        case MD5Engine::Avx512:
            return "avx512";
        case MD5Engine::Scalar:
            break;
    }
    return "scalar";
}

std::optional<MD5Engine> ParseMD5EngineName(std::string_view name) {
    for (MD5Engine engine : kWidestFirst) {
        // The match is exact, so "AVX2" is not a name.
        if (name == GetMD5EngineName(engine)) {
            return engine;
        }
    }
    return std::nullopt;
}

std::size_t GetMD5EngineLanes(MD5Engine engine) {
    switch (engine) {
        case MD5Engine::Avx2:
            return md5_lanes::kAvx2Lanes;
        case MD5Engine::Avx512:
            return md5_lanes::kAvx512Lanes;
        case MD5Engine::Scalar:
            break;
    }
    return md5_lanes::kScalarLanes;
}

bool IsMD5EngineSupported(MD5Engine engine) {
    // The processor's answers also cover the operating system: a feature whose registers
    // the system does not save counts as absent.
    __builtin_cpu_init();
    switch (engine) {
        case MD5Engine::Avx2:
            return __builtin_cpu_supports("avx2");
        case MD5Engine::Avx512:
            return __builtin_cpu_supports("avx512f");
        case MD5Engine::Scalar:
            break;
    }
    return true;
}

// A null, unknown or unsupported request is not an error: it leads to the automatic choice.
MD5Engine ChooseMD5Engine(const char* requested) {
    if (requested != nullptr) {
        const std::optional<MD5Engine> engine = ParseMD5EngineName(requested);
        if (engine && IsMD5EngineSupported(*engine)) {
            return *engine;
        }
    }
    for (MD5Engine engine : kWidestFirst) {
        if (IsMD5EngineSupported(engine)) {
            return engine;
        }
    }
    return MD5Engine::Scalar;
}

MD5Engine GetActiveMD5Engine() {
    const int forced = g_forcedEngine.load();
    if (forced >= 0) {
        return static_cast<MD5Engine>(forced);
    }
    // Set on the first call that finds no forced engine, then kept: later changes to the variable
    // have no effect.
    static const MD5Engine fromEnvironment = ChooseMD5Engine(std::getenv(kMD5EngineVariable));
    return fromEnvironment;
}

// A refused engine leaves the earlier choice in place. Nothing sets the value back to -1, so once
// an engine is forced, only another can replace it.
bool ForceMD5Engine(MD5Engine engine) {
    if (!IsMD5EngineSupported(engine)) {
        return false;
    }
    g_forcedEngine.store(static_cast<int>(engine));
    return true;
}
