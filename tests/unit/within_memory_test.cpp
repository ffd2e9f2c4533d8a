// The out-of-memory guard: running out of memory, in either form, gives
// the fallback answer; any other outcome passes through untouched.
#include "form/within_memory.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

std::string OutOfMemory() {
    return "out of memory";
}

TEST(WithinMemory, AnswersRunningOutOfMemory) {
    EXPECT_EQ(WithinMemory([]() -> std::string { throw std::bad_alloc(); }, OutOfMemory), "out of memory");
    EXPECT_EQ(WithinMemory([]() -> std::string { throw std::length_error("too long"); }, OutOfMemory),
              "out of memory");
    EXPECT_EQ(
        WithinMemory([] { return std::string().append(std::string().max_size() + 1, 'x'); }, OutOfMemory),
        "out of memory");
}

TEST(WithinMemory, PassesAnythingElseThrough) {
    EXPECT_EQ(WithinMemory([] { return std::string("handled"); }, OutOfMemory), "handled");
    EXPECT_THROW(WithinMemory([]() -> std::string { throw std::runtime_error("other"); }, OutOfMemory),
                 std::runtime_error);
}

// The fallback runs only when memory ran out, so its report is never doubled.
TEST(WithinMemory, RunsTheFallbackOnlyWhenNeeded) {
    int fallbacks = 0;
    const auto counted = [&fallbacks] {
        ++fallbacks;
        return false;
    };
    EXPECT_TRUE(WithinMemory([] { return true; }, counted));
    EXPECT_EQ(fallbacks, 0);
    EXPECT_FALSE(WithinMemory([]() -> bool { throw std::bad_alloc(); }, counted));
    EXPECT_EQ(fallbacks, 1);
}

}  // namespace
