// Mail items: a mail arrives in "Inbox", is selected, opened with the mail-read ribbon and
// deleted into "Deleted Items", and everywhere the object model hands it out it answers as a
// mail, never as an appointment.

#include <win/utf.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Fixture.h"

namespace mailclient::test {
namespace {

class MailItems : public MailClientTest {
 protected:
  // The id the last `new` printed.
  int64_t LastItemId() {
    const std::string s = m_out.str();
    const size_t at = s.rfind("item ");
    if (at == std::string::npos) {
      return 0;
    }
    return std::stoll(s.substr(at + 5));
  }
  // The folder's item at a 1-based index.
  CComPtr<IDispatch> FolderItem(const std::string& strFolder, LONG nIndex) {
    CComPtr<IDispatch> sp;
    CComObject<CFolderObj>* pFolder = Core().Folder(strFolder);
    if (pFolder && pFolder->m_spItems) {
      CComVariant index(nIndex);
      pFolder->m_spItems->Item(index, &sp);
    }
    return sp;
  }
};

// A mail's face: the mail interface with its subject, and no appointment interface.
::testing::AssertionResult IsMail(IDispatch* p, const std::string& strSubject) {
  if (!p) {
    return ::testing::AssertionFailure() << "no item";
  }
  CComQIPtr<_AppointmentItem> spAppt(p);
  if (spAppt) {
    return ::testing::AssertionFailure() << "the item answers as an appointment";
  }
  CComQIPtr<_MailItem> spMail(p);
  if (!spMail) {
    return ::testing::AssertionFailure() << "the item does not answer as a mail";
  }
  CComBSTR subject;
  if (FAILED(spMail->get_Subject(&subject))) {
    return ::testing::AssertionFailure() << "no subject";
  }
  const std::string s = jvxwin::Utf16ToUtf8(Str(subject));
  if (s != strSubject) {
    return ::testing::AssertionFailure() << "subject \"" << s << "\"";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(MailItems, ArriveInTheInboxAreSelectedOpenedAndDeletedAsMails) {
  StartClient();
  ASSERT_TRUE(Run("new mail \"Lunch on Friday\""));
  const int64_t nId = LastItemId();
  ASSERT_NE(nId, 0);
  ASSERT_NE(Core().m_store.Find(nId), nullptr);
  EXPECT_EQ(Core().m_store.Find(nId)->strFolder, "Inbox");
  EXPECT_NE(m_out.str().find("event ItemAdd (Inbox)"), std::string::npos) << m_out.str();

  // The inbox lists it as a mail, the same object each time; the calendar does not have it.
  CComPtr<IDispatch> spItem = FolderItem("Inbox", 1);
  EXPECT_TRUE(IsMail(spItem, "Lunch on Friday"));
  EXPECT_EQ(FolderItem("Inbox", 1).p, spItem.p);
  EXPECT_EQ(FolderItem("Calendar", 1).p, nullptr);

  // Selected in the inbox: the selection holds that object.
  ASSERT_TRUE(Run("folder Inbox"));
  ASSERT_TRUE(Run("select " + std::to_string(nId)));
  CComObject<CExplorer>* pExp = Core().ActiveExplorer();
  ASSERT_NE(pExp, nullptr);
  CComPtr<IDispatch> spSelected;
  CComVariant first(1);
  ASSERT_EQ(pExp->m_spSelection->Item(first, &spSelected), S_OK);
  EXPECT_EQ(spSelected.p, spItem.p);

  // Opened: the add-in is asked for the mail-read ribbon, not the appointment's, and the
  // inspector's current item is the mail; the test add-in follows appointments only.
  ClearLog();
  ASSERT_TRUE(Run("open " + std::to_string(nId)));
  EXPECT_TRUE(LogHas({"GetCustomUI Microsoft.Outlook.Mail.Read", "NewInspector "}));
  for (const std::string& line : Log()) {
    EXPECT_NE(line, "GetCustomUI Microsoft.Outlook.Appointment");
    EXPECT_NE(line.rfind("Open ", 0), 0u) << line;
  }
  CComObject<CAppointment>* pItem = Core().ItemFor(nId);
  ASSERT_NE(pItem, nullptr);
  ASSERT_NE(pItem->m_pInspector, nullptr);
  CComPtr<IDispatch> spCurrent;
  ASSERT_EQ(pItem->m_pInspector->get_CurrentItem(&spCurrent), S_OK);
  EXPECT_EQ(spCurrent.p, spItem.p);
  // Its window's picture shows a mail: when it arrived, no appointment's times or location.
  ASSERT_TRUE(Run("picture inspector " + std::to_string(nId)));
  std::ifstream picture(prefix() / "run" / "pictures" /
                        ("inspector-" + std::to_string(nId) + ".svg"));
  const std::string strSvg((std::istreambuf_iterator<char>(picture)), {});
  EXPECT_NE(strSvg.find(">Received<"), std::string::npos) << strSvg;
  EXPECT_NE(strSvg.find("Lunch on Friday"), std::string::npos) << strSvg;
  EXPECT_EQ(strSvg.find(">Location<"), std::string::npos) << strSvg;
  // A second mail window asks for no ribbon again.
  ASSERT_TRUE(Run("new mail \"Second\""));
  const int64_t nSecond = LastItemId();
  ClearLog();
  ASSERT_TRUE(Run("open " + std::to_string(nSecond)));
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.rfind("GetCustomUI", 0), std::string::npos) << line;
  }

  // Deleted: its window closes, it moves to "Deleted Items" as a new object, still a mail, and
  // that folder's ItemAdd hands the add-in the mail.
  CComPtr<CComObject<CInspector>> spInspector(
      static_cast<CComObject<CInspector>*>(pItem->m_pInspector));
  m_out.str("");
  ClearLog();
  ASSERT_TRUE(Run("delete " + std::to_string(nId)));
  EXPECT_TRUE(spInspector->m_bClosed);
  EXPECT_NE(m_out.str().find("event BeforeDelete"), std::string::npos) << m_out.str();
  EXPECT_NE(m_out.str().find("event ItemAdd (Deleted Items)"), std::string::npos) << m_out.str();
  EXPECT_TRUE(LogHas({"ItemAdd "}));
  ASSERT_NE(Core().m_store.Find(nId), nullptr);
  EXPECT_EQ(Core().m_store.Find(nId)->strFolder, "Deleted Items");
  CComPtr<IDispatch> spMoved = FolderItem("Deleted Items", 1);
  EXPECT_TRUE(IsMail(spMoved, "Lunch on Friday"));
  EXPECT_NE(spMoved.p, spItem.p);
  EXPECT_TRUE(IsMail(FolderItem("Inbox", 1), "Second"));
}

TEST_F(MailItems, StayMailsAcrossARestartBesideAppointments) {
  StartClient();
  ASSERT_TRUE(Run("new mail Report"));
  const int64_t nMail = LastItemId();
  CComObject<CAppointment>* pAppt = NewMeeting("Review");
  ASSERT_NE(pAppt, nullptr);
  ASSERT_EQ(pAppt->Save(), S_OK);
  ASSERT_TRUE(Run("delete " + std::to_string(nMail)));
  StopClient();

  StartClient();
  EXPECT_TRUE(IsMail(FolderItem("Deleted Items", 1), "Report"));
  CComQIPtr<_AppointmentItem> spAppt(FolderItem("Calendar", 1));
  ASSERT_TRUE(spAppt);
  CComQIPtr<_MailItem> spNotMail(spAppt.p);
  EXPECT_FALSE(spNotMail);
  m_out.str("");
  ASSERT_TRUE(Run("show " + std::to_string(nMail)));
  EXPECT_NE(m_out.str().find("kind: mail\n"), std::string::npos) << m_out.str();
  // Deleting it from "Deleted Items" removes it.
  ASSERT_TRUE(Run("delete " + std::to_string(nMail)));
  EXPECT_EQ(Core().m_store.Find(nMail), nullptr);
}

}  // namespace
}  // namespace mailclient::test
