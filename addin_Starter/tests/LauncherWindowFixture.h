#pragma once
// A launcher test that shows the launcher's windows: its resources started from the packaged
// folder, and at its end the drivers that played the windows and the resources gone.

#include <dui/Automation.h>
#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "LauncherRun.h"

namespace launchertest {

class LauncherWindowTest : public LauncherPrefixTest {
 protected:
  void SetUp() override {
    LauncherPrefixTest::SetUp();
    ASSERT_TRUE(StartLauncherResources(u"" LAUNCHER_KOPRC_DIR));
  }
  void TearDown() override {
    DuiLib::Automation::ClearDrivers();
    StopLauncherResources();
  }
};

}  // namespace launchertest
