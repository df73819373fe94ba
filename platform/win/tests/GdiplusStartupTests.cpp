/*
 * Checks GDI+ startup and shutdown through the number of open tokens. Each test reads that number
 * first and compares against it, so tokens left open elsewhere in the process do not disturb the
 * result. One test follows two tokens from start to shutdown. The other feeds refused arguments,
 * then one accepted call, and a single shutdown must bring the number back to its base.
 */
#include <gtest/gtest.h>
#include <win/gdiplus.h>

TEST(GdiplusStartup, TokensAreCountedUntilShutDown) {
  const int before = jvxwin::GdiplusOpenCount();
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR first = 0;
  ULONG_PTR second = 0;
  ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&first, &input, nullptr));
  ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&second, &input, nullptr));
  EXPECT_NE(first, second);
  EXPECT_EQ(before + 2, jvxwin::GdiplusOpenCount());
  Gdiplus::GdiplusShutdown(first);
  Gdiplus::GdiplusShutdown(first);  // a token shut down twice counts once
  EXPECT_EQ(before + 1, jvxwin::GdiplusOpenCount());
  Gdiplus::GdiplusShutdown(second);
  EXPECT_EQ(before, jvxwin::GdiplusOpenCount());
}

TEST(GdiplusStartup, RefusesWhatGdiplusRefuses) {
  const int before = jvxwin::GdiplusOpenCount();
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  EXPECT_EQ(Gdiplus::InvalidParameter, Gdiplus::GdiplusStartup(nullptr, &input, nullptr));
  EXPECT_EQ(Gdiplus::InvalidParameter, Gdiplus::GdiplusStartup(&token, nullptr, nullptr));
  input.GdiplusVersion = 2;
  EXPECT_EQ(Gdiplus::UnsupportedGdiplusVersion, Gdiplus::GdiplusStartup(&token, &input, nullptr));
  input.GdiplusVersion = 1;
  // Without the background thread the caller has to run the notification hook, so a null output is
  // refused here and the same input passes once one is given.
  input.SuppressBackgroundThread = TRUE;
  EXPECT_EQ(Gdiplus::InvalidParameter, Gdiplus::GdiplusStartup(&token, &input, nullptr));
  Gdiplus::GdiplusStartupOutput output;
  ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, &output));
  EXPECT_NE(nullptr, output.NotificationHook);
  Gdiplus::GdiplusShutdown(token);
  EXPECT_EQ(before, jvxwin::GdiplusOpenCount());
}
