// The events of items, inspectors and explorers in the order the client fires them, with the
// add-in's cancel honoured.

#include <algorithm>
#include <functional>

#include "Fixture.h"

namespace mailclient::test {
namespace {

// One row of the table: an action on an open item, with the result, log lines and stored state it
// must lead to. A tag in the subject, such as [no-write], makes the add-in cancel that event.
struct EventCase {
  std::string name;
  std::string strSubject;
  // What the user does to the open item; the HRESULT it ends with.
  std::function<HRESULT(CCore&, CComObject<CAppointment>*)> action;
  HRESULT hrWant;
  std::vector<std::string> vecLog;    // in this order
  std::vector<std::string> vecNever;  // lines that must not come
  bool bStored;                       // the store has the item afterwards
};
// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const EventCase& c) {
  return os << c.name;
}

class ItemEvents : public MailClientTest, public ::testing::WithParamInterface<EventCase> {};

// Opens a new meeting, runs the case's action on it and checks four things: the HRESULT, the lines
// that must come, the lines that must not, and the store.
TEST_P(ItemEvents, FireInOrderAndHonourCancel) {
  const EventCase& c = GetParam();
  StartClient();
  CComObject<CAppointment>* p = NewMeeting(c.strSubject);
  ASSERT_NE(p, nullptr);
  // A reference of the test's own keeps p valid while the action closes the window or sends the
  // item.
  CComPtr<_AppointmentItem> hold(p);
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  const int64_t nId = p->m_data.nId;
  // Opening the window logs events too; they are dropped so that the log holds just what the
  // action fires.
  ClearLog();
  EXPECT_EQ(c.action(Core(), p), c.hrWant);
  EXPECT_TRUE(LogHas(c.vecLog));
  // A cancel shows in what does not follow it. Lines are compared whole, so an entry in vecNever
  // has to carry the subject with its tag.
  for (const auto& line : Log()) {
    for (const auto& never : c.vecNever) {
      EXPECT_NE(line, never);
    }
  }
  // A new meeting is not in the store until something saves it, so finding it there means that the
  // action wrote it.
  EXPECT_EQ(Core().m_store.Find(nId) != nullptr, c.bStored);
}

// Save, Send and CloseSaving give the table's actions one signature, whether or not they need the
// core.
HRESULT Save(CCore&, CComObject<CAppointment>* p) {
  return p->Save();
}
HRESULT Send(CCore&, CComObject<CAppointment>* p) {
  return p->Send();
}
// With olSave the item is written after its Close event and before the inspector's. The item's
// window must be open, as the test has seen to.
HRESULT CloseSaving(CCore& core, CComObject<CAppointment>* p) {
  return core.CloseInspector(p->m_pInspector, olSave);
}

// Each action comes once plain and once cancelled. A cancel ends in E_ABORT and stops the steps
// after it: with "Talk [no-close]" the Close event comes first, so the item is neither written nor
// its window closed, and bStored is false. Send brings its own save and then closes the window,
// hence its five lines.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ItemEvents,
    ::testing::Values(
        EventCase{"save", "Plan", Save, S_OK, {"Write Plan", "AfterWrite Plan"}, {}, true},
        EventCase{"save_cancelled",
                  "Plan [no-write]",
                  Save,
                  E_ABORT,
                  {"Write Plan [no-write]"},
                  {"AfterWrite Plan [no-write]"},
                  false},
        EventCase{
            "send_then_its_save",
            "Sync",
            Send,
            S_OK,
            {"Send Sync", "Write Sync", "AfterWrite Sync", "Close Sync", "InspectorClose Sync"},
            {},
            true},
        EventCase{"send_cancelled",
                  "Sync [no-send]",
                  Send,
                  E_ABORT,
                  {"Send Sync [no-send]"},
                  {"Write Sync [no-send]"},
                  false},
        EventCase{"close_item_then_inspector",
                  "Talk",
                  CloseSaving,
                  S_OK,
                  {"Close Talk", "Write Talk", "InspectorClose Talk"},
                  {},
                  true},
        EventCase{"close_cancelled",
                  "Talk [no-close]",
                  CloseSaving,
                  E_ABORT,
                  {"Close Talk [no-close]"},
                  {"InspectorClose Talk [no-close]"},
                  false}),
    jvxtest::CaseName());

using ItemDelete = MailClientTest;

TEST_F(ItemDelete, BeforeDeleteThenANewObjectArrivesInDeletedItems) {
  StartClient();
  CComObject<CAppointment>* p = NewMeeting("Old");
  ASSERT_EQ(p->Save(), S_OK);
  // Keeps the old object alive past its deletion; the test still reads its id through p and calls
  // Save on it.
  CComPtr<_AppointmentItem> spOld(p);
  // Opened once so that the add-in follows it, then closed again.
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  // The item was saved above, so discarding loses nothing.
  ASSERT_EQ(Core().CloseInspector(p->m_pInspector, olDiscard), S_OK);
  ClearLog();
  ASSERT_EQ(spOld->Delete(), S_OK);
  EXPECT_TRUE(LogHas({"BeforeDelete Old (same item)", "ItemAdd Old"}));
  // The id outlives the move: the store finds the item under it as before, and just the folder has
  // changed.
  ASSERT_NE(Core().m_store.Find(p->m_data.nId), nullptr);
  EXPECT_EQ(Core().m_store.Find(p->m_data.nId)->strFolder, "Deleted Items");
  CComObject<CAppointment>* pMoved = Core().ItemFor(p->m_data.nId);
  ASSERT_NE(pMoved, nullptr);
  // Same id, different object. Code that keeps a pointer across a delete therefore holds the old
  // one and has to fetch the item anew.
  EXPECT_NE(static_cast<_AppointmentItem*>(pMoved), spOld.p);
  EXPECT_EQ(spOld->Save(), E_FAIL);  // the old object stays behind, moved away
}

TEST_F(ItemDelete, CancelKeepsTheItem) {
  StartClient();
  CComObject<CAppointment>* p = NewMeeting("Keep [no-delete]");
  ASSERT_EQ(p->Save(), S_OK);
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  ClearLog();
  // Here the window is open during the delete, unlike in the test above, so that it can be checked
  // to survive the cancel.
  EXPECT_EQ(p->Delete(), E_ABORT);
  EXPECT_TRUE(LogHas({"BeforeDelete Keep [no-delete] (same item)"}));
  EXPECT_EQ(Core().m_store.Find(p->m_data.nId)->strFolder, "Calendar");
  EXPECT_NE(p->m_pInspector, nullptr);  // its window stays open
}

// Deleting an organizer's meeting with attendees sends its cancellation first; a cancel of that
// send keeps the item. A meeting with nobody but its organizer is deleted without one.
struct CancellationCase {
  std::string name;
  std::string strSubject;
  // One recipient is added for each entry; an empty list leaves the meeting with none.
  std::vector<int32_t> vecRecipientTypes;
  HRESULT hrWant;
  std::vector<std::string> vecLog;  // in this order
  // True even when the add-in cancels the send: it tells that the event came, not that the message
  // went out.
  bool bSent;                       // a send was asked of the add-in
  std::string strFolder;            // where the item is afterwards
  // The status in the store: cancelled once the cancellation is sent, but still a plain meeting
  // when none was needed or its send was refused.
  int32_t nStatusAfter;
};
std::ostream& operator<<(std::ostream& os, const CancellationCase& c) {
  return os << c.name;
}

class DeleteWithCancellation : public MailClientTest,
                               public ::testing::WithParamInterface<CancellationCase> {};

// Saves and opens a meeting with the case's recipients, deletes it, and then compares the log, the
// stored record and, for a refused delete, the object itself.
TEST_P(DeleteWithCancellation, SendsTheCancellationFirst) {
  const CancellationCase& c = GetParam();
  StartClient();
  CComObject<CAppointment>* p = NewMeeting(c.strSubject);
  ASSERT_NE(p, nullptr);
  CComPtr<_AppointmentItem> hold(p);
  for (int32_t nType : c.vecRecipientTypes) {
    // The recipients share one name and address and differ in type alone, since the type decides
    // whether anybody has to be told.
    RecipientData r;
    r.strName = u"Bea";
    r.strAddress = u"bea@example.com";
    r.strAddressType = u"SMTP";
    r.nType = nType;
    p->m_data.vecRecipients.push_back(r);
  }
  // Saved first so that the store has a record whose folder and status can be checked even when
  // the delete is refused.
  ASSERT_EQ(p->Save(), S_OK);
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  const int64_t nId = p->m_data.nId;
  ClearLog();
  EXPECT_EQ(c.hrWant, p->Delete());
  EXPECT_TRUE(LogHas(c.vecLog));
  const std::vector<std::string> log = Log();
  // Searched for in both directions: "Send Review" has to be in the log, "Send Solo" must not be.
  EXPECT_EQ(c.bSent, std::find(log.begin(), log.end(), "Send " + c.strSubject) != log.end());
  const ApptData* pStored = Core().m_store.Find(nId);
  ASSERT_NE(pStored, nullptr);
  EXPECT_EQ(c.strFolder, pStored->strFolder);
  EXPECT_EQ(c.nStatusAfter, pStored->nMeetingStatus);
  // The status changes before the send is asked for, so a refused send has to undo it. This checks
  // the object in memory; the lines above checked the store.
  if (FAILED(c.hrWant)) {
    EXPECT_EQ(olMeeting, p->m_data.nMeetingStatus) << "the kept item is a meeting again";
    EXPECT_NE(p->m_pInspector, nullptr) << "its window stays open";
  }
}

// With attendees the order is BeforeDelete, the new status, the send with its save, and last the
// arrival in Deleted Items. One required attendee is enough to ask for a send, while an organizer
// alone counts like no recipient at all.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    DeleteWithCancellation,
    ::testing::Values(
        CancellationCase{"two_attendees",
                         "Review",
                         {olOrganizer, olRequired, olOptional},
                         S_OK,
                         {"BeforeDelete Review (same item)", "PropertyChange MeetingStatus",
                          "Send Review", "Write Review", "AfterWrite Review", "ItemAdd Review"},
                         true,
                         "Deleted Items",
                         olMeetingCanceled},
        CancellationCase{"send_cancelled",
                         "Review [no-send]",
                         {olRequired},
                         E_ABORT,
                         {"BeforeDelete Review [no-send] (same item)", "Send Review [no-send]"},
                         true,
                         "Calendar",
                         olMeeting},
        CancellationCase{"organizer_only",
                         "Solo",
                         {olOrganizer},
                         S_OK,
                         {"BeforeDelete Solo (same item)", "ItemAdd Solo"},
                         false,
                         "Deleted Items",
                         olMeeting},
        CancellationCase{"no_recipient",
                         "Alone",
                         {},
                         S_OK,
                         {"BeforeDelete Alone (same item)", "ItemAdd Alone"},
                         false,
                         "Deleted Items",
                         olMeeting}),
    jvxtest::CaseName());

using ItemOpen = MailClientTest;

// The add-in is asked when the inspector already exists, so the cancelled open is followed by the
// usual two close events. OpenInspector still returns S_OK; that nothing stayed open shows in the
// null m_pInspector.
TEST_F(ItemOpen, CancelledOpenClosesTheWindowAgain) {
  StartClient();
  CComObject<CAppointment>* p = NewMeeting("Secret [no-open]");
  CComPtr<_AppointmentItem> hold(p);
  EXPECT_EQ(Core().OpenInspector(p), S_OK);
  EXPECT_TRUE(LogHas({"NewInspector Secret [no-open]", "Open Secret [no-open]",
                      "Close Secret [no-open]", "InspectorClose Secret [no-open]"}));
  EXPECT_EQ(p->m_pInspector, nullptr);
}

using ExplorerEvents = MailClientTest;

TEST_F(ExplorerEvents, FolderSwitchAndSelection) {
  StartClient();
  CComObject<CAppointment>* p = NewMeeting("Chosen");
  ASSERT_EQ(p->Save(), S_OK);
  ClearLog();
  // The command names the item by its id, which is why the meeting is saved first.
  ASSERT_TRUE(Run("select " + std::to_string(p->m_data.nId)));
  EXPECT_TRUE(LogHas({"SelectionChange"}));
  CComPtr<Selection> spSel;
  ASSERT_EQ(Core().ActiveExplorer()->get_Selection(&spSel), S_OK);
  CComPtr<IDispatch> spFirst;
  ASSERT_EQ(spSel->Item(CComVariant(1), &spFirst), S_OK);
  // The cast goes through _AppointmentItem to name the base whose IDispatch is meant, as pointers
  // to different bases of one object can differ.
  EXPECT_EQ(spFirst.p, static_cast<IDispatch*>(static_cast<_AppointmentItem*>(p)));

  // The option stays in force until it is set back to 0 below, so the same switch is tried once
  // refused and once allowed.
  AddinOption("cancelFolderSwitch", 1);
  ClearLog();
  EXPECT_EQ(Core().SwitchFolder("Inbox"), E_ABORT);
  EXPECT_TRUE(LogHas({"BeforeFolderSwitch Inbox"}));
  // A refused switch leaves the explorer in the folder it was showing.
  EXPECT_EQ(Core().ActiveExplorer()->m_spFolder->m_strName, "Calendar");

  AddinOption("cancelFolderSwitch", 0);
  ClearLog();
  EXPECT_EQ(Core().SwitchFolder("Inbox"), S_OK);
  // An accepted switch also changes the selection, so the add-in hears of both, after it was
  // asked.
  EXPECT_TRUE(LogHas({"BeforeFolderSwitch Inbox", "FolderSwitch", "SelectionChange"}));
  // The mail folder's view is no calendar view.
  CComPtr<IDispatch> spView;
  ASSERT_EQ(Core().ActiveExplorer()->get_CurrentView(&spView), S_OK);
  // There is a view, but the query for _CalendarView gives null; code that needs a calendar has to
  // test for that.
  EXPECT_FALSE(CComQIPtr<_CalendarView>(spView));

  ClearLog();
  EXPECT_EQ(Core().CloseExplorer(Core().ActiveExplorer()), S_OK);
  EXPECT_TRUE(LogHas({"ExplorerClose"}));
}

using Identity = MailClientTest;

// Callers may compare COM objects by pointer, so repeated getters must give the same object. Both
// references are held during each comparison, so equal addresses cannot come from freed memory
// being used again.
TEST_F(Identity, ObjectsAreTheSamePointerEachTime) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Same");
  ASSERT_EQ(p->Save(), S_OK);
  EXPECT_EQ(Core().ItemFor(p->m_data.nId), p);
  CComPtr<_Inspector> a, b;
  ASSERT_EQ(p->GetInspector(&a), S_OK);
  ASSERT_EQ(p->GetInspector(&b), S_OK);
  EXPECT_EQ(a.p, b.p);
  CComPtr<Recipients> r1, r2;
  ASSERT_EQ(p->get_Recipients(&r1), S_OK);
  ASSERT_EQ(p->get_Recipients(&r2), S_OK);
  EXPECT_EQ(r1.p, r2.p);
  CComPtr<IDispatch> spCurrent;
  // The way back: from the item to its inspector and from there to the very same item.
  ASSERT_EQ(a->get_CurrentItem(&spCurrent), S_OK);
  EXPECT_EQ(spCurrent.p, static_cast<IDispatch*>(static_cast<_AppointmentItem*>(p)));
}

}  // namespace
}  // namespace mailclient::test
