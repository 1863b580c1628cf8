/*
 * Checks how an engine is named, chosen and forced, on whatever processor runs the tests:
 * expectations for the vector engines follow IsMD5EngineSupported. The last test changes the
 * process-wide default and puts it back at its end.
 */
#include "digest/md5_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "digest/md5_lanes.h"

namespace {

constexpr MD5Engine kEngines[] = {MD5Engine::Scalar, MD5Engine::Avx2, MD5Engine::Avx512};

TEST(MD5EngineTest, NamesRoundTripAndOtherTextsNameNoEngine) {
    for (MD5Engine engine : kEngines) {
        EXPECT_EQ(ParseMD5EngineName(GetMD5EngineName(engine)), engine);
    }
    // Matching is exact: case, a prefix, a suffix or a trailing space each make the text unknown.
    for (const char* other : {"", "AVX2", "avx", "avx512f", "scalar "}) {
        EXPECT_EQ(ParseMD5EngineName(other), std::nullopt) << "\"" << other << "\"";
    }
}

TEST(MD5EngineTest, ChoosesTheRequestedEngineWhenSupportedElseTheWidest) {
    EXPECT_TRUE(IsMD5EngineSupported(MD5Engine::Scalar));
    const MD5Engine widest = ChooseMD5Engine(nullptr);
    EXPECT_TRUE(IsMD5EngineSupported(widest));
    for (MD5Engine engine : kEngines) {
        // Compares enumerator values, so MD5Engine must stay declared from narrowest to widest.
        if (engine > widest) {
            EXPECT_FALSE(IsMD5EngineSupported(engine)) << GetMD5EngineName(engine);
        }
        EXPECT_EQ(ChooseMD5Engine(GetMD5EngineName(engine)),
                  IsMD5EngineSupported(engine) ? engine : widest)
            << GetMD5EngineName(engine);
    }
    EXPECT_EQ(ChooseMD5Engine("no such engine"), widest);
}

TEST(MD5EngineTest, ForcedEngineBecomesTheSchedulersDefault) {
    const MD5Engine before = GetActiveMD5Engine();
    for (MD5Engine engine : kEngines) {
        if (IsMD5EngineSupported(engine)) {
            ASSERT_TRUE(ForceMD5Engine(engine));
            EXPECT_EQ(GetActiveMD5Engine(), engine);
            // The default argument is evaluated at each construction, so it sees the engine just
            // forced.
            EXPECT_EQ(CMD5Lanes().GetEngine(), engine);
        } else {
            EXPECT_FALSE(ForceMD5Engine(engine)) << GetMD5EngineName(engine);
            EXPECT_THROW(CMD5Lanes{engine}, std::invalid_argument) << GetMD5EngineName(engine);
        }
    }
    // Later tests in this process would otherwise inherit the last engine forced.
    ASSERT_TRUE(ForceMD5Engine(before));
}

}  // namespace
