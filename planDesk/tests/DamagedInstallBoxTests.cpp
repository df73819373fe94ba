// The message that tells the user that the installation is damaged: its text is built in (the
// resource library it would come from may be the damaged file), and its box is pictured whole at
// every dpi, in another language and in high contrast.

#include <dui/Automation.h>
#include <gtest/gtest.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <win/window.h>

#include <algorithm>
#include <string>

#include <windows.h>

#include "common/DamagedInstall.h"
#include "jvxtest/Coverage.h"
#include "jvxtest/Layout.h"
#include "jvxtest/TempDir.h"

namespace {

class DamagedInstallBox : public jvxtest::PrefixTest {
 protected:
  void TearDown() override {
    jvxwin::SetMessageBoxHook(nullptr);
    jvxtest::PrefixTest::TearDown();
  }
};

TEST_F(DamagedInstallBox, TellsRepairOrReinstallWithoutTheResourceLibraryAndIsPicturedWhole) {
  for (const jvxtest::DesktopMode& mode :
       {jvxtest::DesktopMode{96, 0x0409, false}, jvxtest::DesktopMode{144, 0x0409, false},
        jvxtest::DesktopMode{120, 0x0419, true}}) {
    SCOPED_TRACE(mode.Name());
    jvxtest::DesktopModeGuard guard(mode);
    ASSERT_TRUE(guard.IsSet());
    std::string strName = "damaged-install-" + mode.Name();
    std::replace(strName.begin(), strName.end(), ' ', '-');
    jvxwin::SetMessageBoxHook([&](const jvxwin::MessageBoxRecord& rec) {
      EXPECT_TRUE(DuiLib::Automation::SaveMessageBoxPicture(rec, strName));
      return IDOK;
    });
    jvxwin::ClearMessageBoxHistory();
    TellDamagedInstallation(nullptr);  // no resource library is loaded in this process
    jvxwin::SetMessageBoxHook(nullptr);
    const auto boxes = jvxwin::MessageBoxHistory();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(u"Tovi Meetings", boxes[0].strCaption);
    EXPECT_EQ(
        u"Some files of Tovi Meetings for Outlook are damaged or missing, so it cannot "
        u"work. Please repair or reinstall Tovi Meetings for Outlook.",
        boxes[0].strText);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), boxes[0].uType);
    const std::string strPicture = jvxwin::PrefixPath("run/pictures") + "/" + strName + ".svg";
    EXPECT_EQ("", jvxtest::SavedLayoutReport(strPicture));
  }
}

}  // namespace
