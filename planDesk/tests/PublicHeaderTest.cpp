/*
 * Pins what planDesk.h offers to its callers: identifiers that are set, distinct and tied to their
 * interfaces, and constants whose numbers must not move.
 */
#include <planDesk/planDesk.h>

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace {

TEST(PublicHeader, IdentifiersAreDistinctAndTied) {
  const std::vector<GUID> ids = {
      LIBID_ToviSchedulerLib,  APPID_planDesk,           CLSID_ToviScheduler, CLSID_ToviUserProfile,
      CLSID_ToviSchedulerSink, CLSID_ToviInstantMeeting, IID_IToviScheduler,  IID_IToviUserProfile,
      IID_IToviSchedulerSink,  IID_IToviInstantMeeting};
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_FALSE(IsEqualGUID(ids[i], GUID_NULL)) << i;
    // Starting at i + 1 compares each pair once, 45 pairs for ten identifiers.
    for (size_t j = i + 1; j < ids.size(); ++j)
      EXPECT_FALSE(IsEqualGUID(ids[i], ids[j])) << i << "," << j;
  }
  EXPECT_TRUE(IsEqualIID(JVX_UUIDOF(IToviScheduler), IID_IToviScheduler));
  EXPECT_TRUE(IsEqualIID(JVX_UUIDOF(IToviInstantMeeting), IID_IToviInstantMeeting));
}

TEST(PublicHeader, InstantMeetingIsDualAndEnumsKeepTheirValues) {
  // Checked while compiling, so a changed base class stops the build before a test can run.
  static_assert(std::is_base_of_v<IDispatch, IToviInstantMeeting>);
  static_assert(!std::is_base_of_v<IDispatch, IToviScheduler>);
  EXPECT_EQ(SHOW_SETTING_ANYWAY, 1);
  EXPECT_EQ(NOT_SHOW_SETTING, 2);
  EXPECT_EQ(SHOW_SETTING_AS_NEEDED, 3);
  EXPECT_EQ(GET_USER_PROFILE_DONE, 1);
  EXPECT_EQ(DISPID_ToviInstantMeeting_AboutPlugin, 4);
}

}  // namespace
