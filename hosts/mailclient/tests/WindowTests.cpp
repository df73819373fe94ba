// The client's windows: the explorer's and each displayed inspector's top-level window, the
// inspector's editor child, and which of them is active.

#include <win/window.h>

#include "Fixture.h"

namespace mailclient::test {
namespace {

// GetClassNameW answers 0 when it fails, for a destroyed window say, and the result is then an
// empty string. Window class names have at most 256 characters, so the buffer does not cut one
// short.
std::u16string ClassOf(HWND hWnd) {
  char16_t sz[260] = {};
  const int n = GetClassNameW(hWnd, sz, 260);
  return std::u16string(sz, n > 0 ? static_cast<size_t>(n) : 0);
}

// lParam carries the address of the caller's vector, which works because EnumChildWindows returns
// only after its last callback. TRUE keeps the enumeration going; FALSE would end it at the first
// child.
BOOL CALLBACK CollectChild(HWND hWnd, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
  return TRUE;
}

using Windows = MailClientTest;

TEST_F(Windows, ExplorerHasTheMailClientsWindowClassAndIsActive) {
  StartClient(false);
  CComObject<CExplorer>* pExp = Core().ActiveExplorer();
  ASSERT_NE(pExp, nullptr);
  ASSERT_NE(pExp->m_hWnd, nullptr);
  EXPECT_EQ(ClassOf(pExp->m_hWnd), u"rctrl_renwnd32");
  EXPECT_EQ(GetParent(pExp->m_hWnd), nullptr);
  EXPECT_EQ(GetActiveWindow(), pExp->m_hWnd);
  EXPECT_EQ(FindWindowW(u"rctrl_renwnd32", nullptr), pExp->m_hWnd);
}

TEST_F(Windows, InspectorIsActivatedOnOpenWithItsEditorChildAndTheExplorerAgainOnClose) {
  StartClient(false);
  HWND hExplorer = Core().ActiveExplorer()->m_hWnd;
  CComObject<CAppointment>* p = NewMeeting("Window");
  CComPtr<_AppointmentItem> hold(p);
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  CComObject<CInspector>* pInsp = Core().InspectorFor(p, false);
  ASSERT_NE(pInsp, nullptr);
  ASSERT_NE(pInsp->m_hWnd, nullptr);
  EXPECT_NE(pInsp->m_hWnd, hExplorer);
  EXPECT_EQ(GetParent(pInsp->m_hWnd), nullptr);
  EXPECT_EQ(GetActiveWindow(), pInsp->m_hWnd);
  std::vector<HWND> children;
  EnumChildWindows(pInsp->m_hWnd, CollectChild, reinterpret_cast<LPARAM>(&children));
  // EnumChildWindows also visits the children of children, so a count of one rules out nested
  // windows too. This is an ASSERT because children[0] is read next.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], pInsp->m_hEditorWnd);
  EXPECT_EQ(ClassOf(children[0]), u"AfxWndA");
  // Opening it again keeps the same window.
  const HWND hInspector = pInsp->m_hWnd;
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  EXPECT_EQ(pInsp->m_hWnd, hInspector);

  // hInspector was copied earlier, so the checks after the close need nothing from pInsp.
  ASSERT_EQ(Core().CloseInspector(pInsp, olDiscard), S_OK);
  EXPECT_FALSE(IsWindow(hInspector));
  EXPECT_EQ(GetActiveWindow(), hExplorer);
}

TEST_F(Windows, ClosingTheExplorerDestroysItsWindow) {
  StartClient(false);
  CComObject<CExplorer>* pExp = Core().ActiveExplorer();
  const HWND hWnd = pExp->m_hWnd;
  ASSERT_EQ(Core().CloseExplorer(pExp), S_OK);
  EXPECT_FALSE(IsWindow(hWnd));
}

}  // namespace
}  // namespace mailclient::test
