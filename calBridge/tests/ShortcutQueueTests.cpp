// The explorer's schedule command on the shortcut path: the add-in's click sends the client's
// new-meeting keys and returns; the client handles them from its message loop afterwards, so the
// pending type is set before the meeting window opens.

#include <gtest/gtest.h>
#include <office/addin.h>
#include <win/message.h>

#include <string>

#include "Addin.h"
#include "Engine.h"
#include "MailClient.h"
#include "ShellHost.h"
#include "events/ApptEventsMan.h"

namespace calbridgetest {
namespace {

// On the virtual clock: the posted pre-command's timer fires only when the test moves time on,
// not when the dispatch of the keys happens to take longer than its delay.
class ShortcutQueue : public ShellTest {
 protected:
  void SetUp() override {
    jvxwin::UseVirtualClock(true);
    ShellTest::SetUp();
  }
  void TearDown() override {
    ShellTest::TearDown();
    jvxwin::UseVirtualClock(false);
  }
};

TEST_F(ShortcutQueue, TheShortcutsWindowOpensAfterTheClickHasReturned) {
  Run("slot \"2030-03-04 10:00\" \"2030-03-04 11:00\"");
  mailclient::CCore& core = m_pClient->Core();
  m_out.str("");
  // The click alone, as the client's loop dispatches it: the add-in's callback returns first.
  ASSERT_EQ(S_OK, m_pClient->Addins().Click(static_cast<_Explorer*>(core.ActiveExplorer()),
                                            kRibbonIdExplorer, u"tvExpCmdScheduleMeeting"));
  EXPECT_NE(m_out.str().find("ribbon click tvExpCmdScheduleMeeting"), std::string::npos)
      << m_out.str();
  EXPECT_EQ(m_out.str().find("new meeting request"), std::string::npos) << m_out.str();
  EXPECT_EQ(calbridge::g_pApptEventsMan->GetPendingScheduleType(), AUTO_SCHEDULE_ONLINE_MEETING);
  EXPECT_EQ(calbridge::g_pApptEventsMan->AttachedCount(), 0u);

  // The loop takes the keys: the meeting request opens and takes the pending type.
  jvxwin::Advance(0);
  EXPECT_NE(m_out.str().find("shortcut Ctrl+Shift+Q"), std::string::npos) << m_out.str();
  EXPECT_NE(m_out.str().find("new meeting request"), std::string::npos) << m_out.str();
  EXPECT_EQ(calbridge::g_pApptEventsMan->GetPendingScheduleType(), AUTO_SCHEDULE_NONE);
  EXPECT_EQ(std::u16string(calbridge::g_pApptEventsMan->PostedPreCommand().c_str()),
            u"toToviMeeting");
  EXPECT_EQ(calbridge::g_pApptEventsMan->AttachedCount(), 1u);
}

}  // namespace
}  // namespace calbridgetest
