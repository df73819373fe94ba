// Painting order, the drawing log of device contexts, fonts, and the template dialog's font and
// CDialogImpl over a dialog template of a test package.

#include <win/atlwin.h>
#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Filled by the window procedures in the order they run, so comparing it checks dispatch order. It
// outlives each test, hence the clear in SetUp.
Strings g_seen;

LRESULT CALLBACK PaintingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_PAINT: {
      g_seen.push_back("paint");
      PAINTSTRUCT ps;
      // This pair ends the paint request. Without it the second UpdateWindow in the first test
      // would paint again, and Pump would keep getting WM_PAINT.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_TIMER:
      g_seen.push_back("timer");
      return 0;
    case WM_USER:
      g_seen.push_back("posted");
      return 0;
    default:
      return DefWindowProcW(h, m, w, l);
  }
}

// Never calls BeginPaint itself but hands WM_PAINT on to DefWindowProcW, so the request has to end
// without the window's help.
LRESULT CALLBACK SilentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    g_seen.push_back("silent paint");
  }
  return DefWindowProcW(h, m, w, l);
}

class Paint : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    g_seen.clear();
    // Timers then come due only through jvxwin::Advance, not by real time. TearDown switches it
    // back, since the setting is not part of the fixture object.
    jvxwin::UseVirtualClock(true);
    const std::pair<const char16_t*, WNDPROC> kClasses[] = {{u"JvxPainting", PaintingProc},
                                                            {u"JvxSilent", SilentProc}};
    for (const auto& [name, proc] : kClasses) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      RegisterClassExW(&wc);
    }
  }
  void TearDown() override { jvxwin::UseVirtualClock(false); }
  // Returns as soon as nothing is waiting, so it never blocks. It relies on each dispatched
  // WM_PAINT ending its request; one left open would be handed out again and again.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    }
  }
};

// The three sources become ready in the reverse of the expected order: the tick is due first, then
// the window is shown, then the message is posted. Only priority can give posted, paint, timer.
TEST_F(Paint, PostedBeforePaintBeforeTimer) {
  HWND h = CreateWindowExW(0, u"JvxPainting", u"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  SetTimer(h, 1, 10, nullptr);
  // The clock moves on another thread, so the tick is due and nothing of ours is dispatched.
  std::thread([] { jvxwin::Advance(10); }).join();
  g_seen.clear();
  ShowWindow(h, SW_SHOW);
  PostMessageW(h, WM_USER, 0, 0);
  MSG msg;
  // Three messages at most, one from each source. An empty queue stops the loop early and the
  // comparison then fails instead of hanging.
  for (int i = 0; i < 3 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    DispatchMessageW(&msg);
  }
  EXPECT_EQ((Strings{"posted", "paint", "timer"}), g_seen);
  // Stopped here so that the later Pump could add nothing but a paint.
  KillTimer(h, 1);
  g_seen.clear();
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);  // sent at once
  EXPECT_EQ((Strings{"paint"}), g_seen);
  UpdateWindow(h);  // valid again: nothing
  Pump();
  EXPECT_EQ((Strings{"paint"}), g_seen);
  DestroyWindow(h);
}

TEST_F(Paint, AWindowThatDoesNotPaintGetsOnePaintPerInvalidation) {
  HWND h = CreateWindowExW(0, u"JvxSilent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  // Takes the paint that the visible window starts with. The two invalidations after it merge into
  // one request, so the count is 1 + 1 = 2.
  Pump();
  InvalidateRect(h, nullptr, FALSE);
  InvalidateRect(h, nullptr, FALSE);
  Pump();
  EXPECT_EQ((Strings{"silent paint", "silent paint"}), g_seen);
  DestroyWindow(h);
  InvalidateRect(h, nullptr, FALSE);
  Pump();
  EXPECT_EQ(2u, g_seen.size());
}

TEST_F(Paint, DeviceContextsAreRecordedAndFailOnADestroyedWindow) {
  HWND h = CreateWindowExW(0, u"JvxSilent", u"", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr, nullptr,
                           nullptr);
  jvxwin::ClearDrawingLog(h);
  HDC dc = GetDC(h);
  ASSERT_NE(nullptr, dc);
  EXPECT_EQ(h, WindowFromDC(dc));
  // The call returns the mode it replaces, and a new context starts out opaque.
  EXPECT_EQ(OPAQUE, SetBkMode(dc, TRANSPARENT));
  EXPECT_EQ(1, ReleaseDC(h, dc));
  // A context can be released once. The refused second call also leaves no record, as the list
  // below holds a single ReleaseDC.
  EXPECT_EQ(0, ReleaseDC(h, dc));
  EXPECT_FALSE(jvxwin::RecordDrawing(dc, jvxwin::DrawRecord{}));
  PAINTSTRUCT ps;
  ASSERT_NE(nullptr, BeginPaint(h, &ps));
  // A popup without a frame has a client area as wide as the window, so the right edge is 30.
  EXPECT_EQ(30, ps.rcPaint.right);
  EXPECT_TRUE(EndPaint(h, &ps));
  Strings ops;
  for (const auto& r : jvxwin::DrawingLog(h)) {
    // Only SetBkMode carries its value into the text: TRANSPARENT is 1, which gives "SetBkMode 1".
    ops.push_back(r.strOp + (r.strOp == "SetBkMode" ? " " + std::to_string(r.nValue) : ""));
  }
  EXPECT_EQ((Strings{"GetDC", "SetBkMode 1", "ReleaseDC", "BeginPaint", "EndPaint"}), ops);
  DestroyWindow(h);
  EXPECT_EQ(nullptr, GetDC(h));
}

// The handle values of a prefix start over in the next one: a window's end takes its drawing
// log and its contexts with it, or a later window of the same handle would show its drawing.
TEST_F(Paint, ADestroyedWindowsDrawingLogAndContextsGoWithIt) {
  HWND h = CreateWindowExW(0, u"JvxSilent", u"", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(nullptr, h);
  HDC dc = GetDC(h);
  ASSERT_NE(nullptr, dc);
  SetBkMode(dc, TRANSPARENT);
  // Makes sure there is a log to lose; otherwise the empty log after DestroyWindow would prove
  // nothing.
  ASSERT_FALSE(jvxwin::DrawingLog(h).empty());
  HDC hMem = CreateCompatibleDC(dc);
  ASSERT_NE(nullptr, hMem);
  DestroyWindow(h);
  EXPECT_TRUE(jvxwin::DrawingLog(h).empty());
  EXPECT_FALSE(jvxwin::RecordDrawing(dc, jvxwin::DrawRecord{}));  // its context went with it
  // Asked again because the refused record must not start a new log for the dead handle.
  EXPECT_TRUE(jvxwin::DrawingLog(h).empty());
  EXPECT_TRUE(jvxwin::IsDrawingContext(hMem));  // a memory context belongs to no window
  EXPECT_TRUE(DeleteDC(hMem));
}

TEST_F(Paint, FontsKeepTheirLogfontAndStockObjectsStay) {
  LOGFONTW lf{};
  lf.lfHeight = -15;
  lf.lfWeight = FW_BOLD;
  // Copies the 8 letters without a terminator; the zeroed struct supplies it.
  std::copy_n(u"Segoe UI", 8, lf.lfFaceName);
  HFONT f = CreateFontIndirectW(&lf);
  ASSERT_NE(nullptr, f);
  LOGFONTW back{};
  // Success is the number of bytes copied. A buffer too small for the struct, such as the 4 bytes
  // below, gives 0.
  ASSERT_EQ(static_cast<int>(sizeof(back)), GetObjectW(f, sizeof(back), &back));
  EXPECT_EQ(-15, back.lfHeight);
  EXPECT_EQ(FW_BOLD, back.lfWeight);
  EXPECT_EQ(std::u16string(u"Segoe UI"), std::u16string(back.lfFaceName));
  EXPECT_EQ(0, GetObjectW(f, 4, &back));
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_EQ(0, GetObjectW(f, sizeof(back), &back));
  EXPECT_FALSE(DeleteObject(f));
  HGDIOBJ nullBrush = GetStockObject(NULL_BRUSH);
  ASSERT_NE(nullptr, nullBrush);
  // Deleting a stock object reports success but leaves it in place, unlike the font above, whose
  // second deletion fails.
  EXPECT_TRUE(DeleteObject(nullBrush));
  EXPECT_EQ(nullBrush, GetStockObject(NULL_BRUSH));
}

// An ASSERT here returns only from this function, so a failed write shows up in the caller as a
// package that does not load.
void WriteTemplateZip(const fs::path& path,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    // The zeros after the comment are method and level, so the entries are stored uncompressed.
    ASSERT_EQ(
        zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0),
        ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Runs itself to the end without a user: WM_INITDIALOG posts IDOK, the modal loop delivers it to
// OnOk, and EndDialog leads to OnFinalMessage. The log keeps that order.
class CTestDialog : public jvxwin::CDialogImpl<CTestDialog> {
 public:
  enum { IDD = 410 };
  Strings log;
  LOGFONTW dialogFont{};
  LOGFONTW childFont{};
  HWND hDialog = nullptr;

  JVX_BEGIN_MSG_MAP(CTestDialog)
  JVX_MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  JVX_COMMAND_ID_HANDLER(IDOK, OnOk)
  JVX_END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM l, BOOL&) {
    log.push_back("init " + std::to_string(l));
    hDialog = m_hWnd;
    EXPECT_EQ(std::u16string(u"410"), jvxwin::DialogTemplateName(m_hWnd));
    jvxwin::FontOf(GetFont(), &dialogFont);
    // The template gives the control no font of its own, so this reads what the dialog passed
    // down.
    jvxwin::FontOf(jvxwin::CWindow(GetDlgItem(11)).GetFont(), &childFont);
    // Posted, not sent, so the dialog ends from its modal loop after this handler has returned.
    PostMessage(WM_COMMAND, IDOK);
    return TRUE;
  }
  LRESULT OnOk(WORD, WORD id, HWND, BOOL&) {
    log.push_back("ok");
    // With IDOK being 1 the result is 41, which shows that DoModal returns the value given here
    // and not the button's id.
    EndDialog(id + 40);
    return 0;
  }
  void OnFinalMessage(HWND) override { log.push_back("final"); }
};

TEST_F(Paint, DialogImplRunsATemplateOfATestPackageWithItsFont) {
  jvxtest::TempDir dir;
  WriteTemplateZip(
      dir.path() / "test.dll",
      {{"DIALOG/410",
        "<dialog width=\"200\" height=\"100\" font=\"Tahoma\" fontSize=\"9\">"
        "<control id=\"11\" class=\"STATIC\" x=\"5\" y=\"5\" width=\"50\" height=\"20\"/>"
        "</dialog>"}});
  HMODULE hRes = LoadLibraryExW(jvxwin::Utf8ToUtf16((dir.path() / "test.dll").string()).c_str(),
                                nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, hRes);
  jvxwin::CComModule module;
  // Must come before DoModal: the dialog class gives only its number, 410, and the package with
  // DIALOG/410 is named nowhere else.
  module.SetResourceInstance(hRes);
  CTestDialog d;
  EXPECT_EQ(IDOK + 40, d.DoModal(nullptr, 77));
  EXPECT_EQ((Strings{"init 77", "ok", "final"}), d.log);
  EXPECT_EQ(std::u16string(u"Tahoma"), std::u16string(d.dialogFont.lfFaceName));
  // 9 * 96 / 72 = 12, negative because it is a character height and not a cell height.
  EXPECT_EQ(-12, d.dialogFont.lfHeight);  // 9 points at 96 dpi
  EXPECT_EQ(std::u16string(u"Tahoma"), std::u16string(d.childFont.lfFaceName));
  // The ended dialog's template goes with its window: a later window of the same handle is no
  // template dialog.
  ASSERT_NE(nullptr, d.hDialog);
  EXPECT_FALSE(IsWindow(d.hDialog));
  EXPECT_EQ(std::u16string(), jvxwin::DialogTemplateName(d.hDialog));
  FreeLibrary(hRes);
  // The modal loop's wake-up (a thread WM_NULL) may still be queued: later tests of this
  // process wait on the queue.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL));
  }
}

}  // namespace
