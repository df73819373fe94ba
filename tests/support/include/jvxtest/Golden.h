#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace jvxtest {

// Compares text with a golden file. With JVX_UPDATE_GOLDEN=1 in the environment the file is
// (re)written instead and the check passes, so a deliberate change is one command away.
::testing::AssertionResult MatchesGolden(const std::filesystem::path& golden, const std::string& actual);

}  // namespace jvxtest

// Golden files live in the module's tests/golden/ folder.
#define JVX_GOLDEN(name) (std::filesystem::path(JVX_TEST_SOURCE_DIR) / "tests" / "golden" / (name))
