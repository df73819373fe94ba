// The clip of a device context: IntersectClipRect narrows it, SaveDC and RestoreDC keep and take
// it back, each drawing record keeps the clip it was drawn under, and the picture shows only what
// lies inside it.

#include <win/gdi.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jvxtest/Cases.h"
#include "jvxtest/Svg.h"
#include "jvxtest/TempDir.h"

namespace {

// One call on a context: 'i' IntersectClipRect(rc), 's' SaveDC, 'r' RestoreDC(nArg); nAnswer is
// what it answers.
struct TClipStep {
  char cOp;
  // Read for 'i' only; the other steps leave it empty.
  RECT rc;
  // For 'r', a negative number counts back from the latest saved state and a positive one is a
  // number that SaveDC returned.
  int nArg;
  // A region type for 'i', the number of the saved state for 's', TRUE or FALSE for 'r'.
  int nAnswer;
};

struct TClipCase {
  const char* name;
  std::vector<TClipStep> vecSteps;
  RECT rcBox;  // GetClipBox after the steps, on a 50 x 40 bitmap
  int nBoxAnswer;
};
std::ostream& operator<<(std::ostream& os, const TClipCase& c) {
  return os << c.name;
}

// In "IntersectNarrows" the edges are the larger left and top and the smaller right and bottom:
// {10,10,40,30} with {20,0,60,20} leaves {20,10,40,20}. Disjoint rectangles would give left 20 and
// right 10, so the box collapses to the point (20, 20). In "RestoreByNumberDropsTheLaterStates",
// going back to state 1 discards state 2 too, so the following RestoreDC(-1) finds nothing. State
// 0 is never valid, even with one state saved.
const TClipCase kClipCases[] = {
    {"NoClipIsTheSurface", {}, {0, 0, 50, 40}, SIMPLEREGION},
    {"IntersectNarrows",
     {{'i', {10, 10, 40, 30}, 0, SIMPLEREGION}, {'i', {20, 0, 60, 20}, 0, SIMPLEREGION}},
     {20, 10, 40, 20},
     SIMPLEREGION},
    {"DisjointRectanglesLeaveNothing",
     {{'i', {0, 0, 10, 10}, 0, SIMPLEREGION}, {'i', {20, 20, 30, 30}, 0, NULLREGION}},
     {20, 20, 20, 20},
     NULLREGION},
    {"RestoreTakesBackTheLastSaved",
     {{'i', {1, 2, 30, 20}, 0, SIMPLEREGION},
      {'s', {}, 0, 1},
      {'i', {5, 5, 10, 10}, 0, SIMPLEREGION},
      {'r', {}, -1, TRUE}},
     {1, 2, 30, 20},
     SIMPLEREGION},
    {"RestoreByNumberDropsTheLaterStates",
     {{'s', {}, 0, 1},
      {'i', {5, 5, 30, 30}, 0, SIMPLEREGION},
      {'s', {}, 0, 2},
      {'i', {6, 6, 9, 9}, 0, SIMPLEREGION},
      {'r', {}, 1, TRUE},
      {'r', {}, -1, FALSE}},
     {0, 0, 50, 40},
     SIMPLEREGION},
    {"NoStateToRestore",
     {{'r', {}, -1, FALSE}, {'r', {}, 1, FALSE}, {'s', {}, 0, 1}, {'r', {}, 0, FALSE}},
     {0, 0, 50, 40},
     SIMPLEREGION},
};

class ClipSteps : public jvxtest::PrefixTest, public ::testing::WithParamInterface<TClipCase> {};

TEST_P(ClipSteps, AnswerAndLeaveTheClip) {
  const TClipCase& c = GetParam();
  HDC hdc = CreateCompatibleDC(nullptr);
  // A new memory context holds a 1 x 1 bitmap. Selecting this one makes the surface 50 x 40, which
  // is the box reported while there is no clip.
  HBITMAP hbm = CreateCompatibleBitmap(hdc, 50, 40);
  ASSERT_NE(hbm, nullptr);
  HGDIOBJ hOld = SelectObject(hdc, hbm);
  for (size_t i = 0; i < c.vecSteps.size(); ++i) {
    const TClipStep& s = c.vecSteps[i];
    // Any letter other than 'i' and 's' is taken as a restore.
    const int n = s.cOp == 'i'
                      ? IntersectClipRect(hdc, s.rc.left, s.rc.top, s.rc.right, s.rc.bottom)
                  : s.cOp == 's' ? SaveDC(hdc)
                                 : RestoreDC(hdc, s.nArg);
    // A wrong answer does not stop the loop, so the remaining steps still run and the step number
    // tells which one failed.
    EXPECT_EQ(n, s.nAnswer) << "step " << i;
  }
  RECT rc{};
  EXPECT_EQ(GetClipBox(hdc, &rc), c.nBoxAnswer);
  EXPECT_EQ(rc.left, c.rcBox.left);
  EXPECT_EQ(rc.top, c.rcBox.top);
  EXPECT_EQ(rc.right, c.rcBox.right);
  EXPECT_EQ(rc.bottom, c.rcBox.bottom);
  // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(hdc, hOld);
  DeleteObject(hbm);
  DeleteDC(hdc);
}

INSTANTIATE_TEST_SUITE_P(Gdi, ClipSteps, ::testing::ValuesIn(kClipCases), jvxtest::CaseName());

// Paints into a real window, since the drawing log and the picture are fetched by window handle.
class ClipPicture : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    jvxtest::PrefixTest::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"JvxClipTest";
    RegisterClassExW(&wc);
    m_hWnd = CreateWindowExW(0, wc.lpszClassName, u"clip", WS_POPUP, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(m_hWnd, nullptr);
  }
  void TearDown() override {
    DestroyWindow(m_hWnd);
    jvxtest::PrefixTest::TearDown();
  }
  // Builds a record by hand and leaves its clip fields alone; the test expects RecordDrawing to
  // fill them from the context's current clip.
  static jvxwin::DrawRecord Fill(RECT rc) {
    jvxwin::DrawRecord r;
    r.strOp = "FillRectangle";
    r.nColor = 0xFF102030u;
    r.rc = rc;
    return r;
  }
  HWND m_hWnd = nullptr;
};

TEST_F(ClipPicture, RecordsKeepTheirClipAndThePictureShowsOnlyItsInside) {
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(m_hWnd, &ps);
  ASSERT_NE(hdc, nullptr);
  // Saved before the first clip, so a single RestoreDC undoes both IntersectClipRect calls below.
  const int nSaved = SaveDC(hdc);
  IntersectClipRect(hdc, 10, 20, 110, 60);
  jvxwin::RecordDrawing(hdc, Fill(RECT{0, 40, 150, 90}));  // past the clip
  jvxwin::RecordDrawing(hdc, Fill(RECT{20, 30, 40, 50}));  // inside it
  IntersectClipRect(hdc, 200, 0, 210, 10);                 // nothing left
  jvxwin::RecordDrawing(hdc, Fill(RECT{0, 0, 5, 5}));
  RestoreDC(hdc, nSaved);
  jvxwin::RecordDrawing(hdc, Fill(RECT{0, 0, 200, 10}));  // no clip again
  EndPaint(m_hWnd, &ps);

  std::vector<jvxwin::DrawRecord> fills;
  // Picks out the fills, so that records of other operations cannot shift the indexes used below.
  for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(m_hWnd)) {
    if (r.strOp == "FillRectangle") {
      fills.push_back(r);
    }
  }
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_TRUE(fills[0].bClip);
  EXPECT_EQ(fills[0].rcClip.left, 10);
  EXPECT_EQ(fills[0].rcClip.top, 20);
  EXPECT_EQ(fills[0].rcClip.right, 110);
  EXPECT_EQ(fills[0].rcClip.bottom, 60);
  EXPECT_TRUE(fills[2].bClip);
  // Only the width is compared: the clip must be empty, but where it lies is left open.
  EXPECT_EQ(fills[2].rcClip.right - fills[2].rcClip.left, 0);
  EXPECT_FALSE(fills[3].bClip);

  // Each rectangle as shown: inside every clip around it.
  const jvxtest::SvgPicture svg =
      jvxtest::ParseSvg("<svg>" + jvxwin::DrawingSvg(m_hWnd) + "</svg>");
  ASSERT_TRUE(svg.bParsed) << svg.strError;
  const std::vector<const jvxtest::SvgElement*> rects = svg.All("rect");
  // The fill under the empty clip is still expected in the picture as an element; its clip is what
  // hides it.
  ASSERT_EQ(rects.size(), 4u);
  struct TShown {
    double l, t, r, b;
  };
  std::vector<TShown> shown;
  for (const jvxtest::SvgElement* e : rects) {
    TShown s{e->PictureX(), e->PictureY(), e->PictureX() + e->Number("width"),
             e->PictureY() + e->Number("height")};
    // Cuts the rectangle with each clip around it in turn. The first fill, {0,40,150,90} under
    // {10,20,110,60}, becomes left max(0, 10) = 10, top max(40, 20) = 40, right min(150, 110) =
    // 110 and bottom min(90, 60) = 60.
    for (const jvxtest::SvgBox& c : e->vecClips) {
      s = TShown{std::max(s.l, c.fX), std::max(s.t, c.fY), std::min(s.r, c.fX + c.fWidth),
                 std::min(s.b, c.fY + c.fHeight)};
    }
    shown.push_back(s);
  }
  EXPECT_EQ(shown[0].l, 10);
  EXPECT_EQ(shown[0].t, 40);
  EXPECT_EQ(shown[0].r, 110);
  EXPECT_EQ(shown[0].b, 60);
  EXPECT_TRUE(rects[1]->vecClips.empty());  // wholly inside: drawn as it is
  EXPECT_GE(shown[2].l, shown[2].r);        // under an empty clip nothing shows
  EXPECT_TRUE(rects[3]->vecClips.empty());
  // The full width shows again, well past the old clip's right edge of 110, so the restore reached
  // the picture too.
  EXPECT_EQ(shown[3].r, 200);
}

}  // namespace
