// Comparing a saved and a current setting text: one row per kind of check and per structural
// rule.
#include "SettingTestSupport.h"

using namespace settingtest;

namespace {

// One row holds two complete JSON texts and the verdict expected for them. The name also becomes
// part of the test's name, so it must be unique within the suite and made of letters and digits.
struct CompareCase {
  const char* szName;
  const char* szSaved;
  const char* szCurrent;
  bool bChanged;
};
// GoogleTest prints a parameter through this operator; without it, a failing row would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const CompareCase& c) {
  return os << c.szName;
}

class SettingCompareTest : public ::testing::TestWithParam<CompareCase> {};

// The name tells only which rule broke, so both texts are added to the failure message.
TEST_P(SettingCompareTest, ChangedOrNot) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CDuiSettingWnd::IsSettingChanged(Wd(c.szSaved), Wd(c.szCurrent)), c.bChanged)
      << c.szSaved << " / " << c.szCurrent;
}

// A macro because it is pasted between string literals, which the compiler joins; a constant could
// not be joined this way. It ends in a comma, so another member has to follow it: "{" PMI
// "\"enableJBH\":true}" becomes {"usePMI":false,"enableJBH":true}.
#define PMI "\"usePMI\":false,"

// Two identical texts are not automatically unchanged. "[1]" against "[1]" is a change because
// neither is an object, "{}" against "{}" because the typed keys are absent, and enableHostVideo
// given as 1 on both sides because it is not a boolean. Only TypedEqual, with usePMI and the five
// typed keys present, of the right type and equal, expects false. TypedDiffers flips just
// enableHostVideo, so that one key decides its result.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    SettingCompareTest,
    ::testing::Values(
        CompareCase{"EmptySaved", "", "{}", true},
        CompareCase{"EmptyCurrent", "{}", "", true},
        CompareCase{"Unparsable", "{\"usePMI\":", "{}", true},
        CompareCase{"NotAnObject", "[1]", "[1]", true},
        CompareCase{"OneLacksUsePMI", "{" PMI "\"enableJBH\":true}", "{\"enableJBH\":true}", true},
        CompareCase{"BothLackUsePMIAndTheTypedKeysDiffer", "{}", "{}", true},
        // The typed keys must be present in both, with their type.
        CompareCase{
            "TypedEqual",
            "{" PMI "\"enableHostVideo\":true,\"enableParticipantsVideo\":false,\"enableJBH\":"
            "false,\"meetingPassword\":\"\",\"enableRegionCustomization\":false}",
            "{" PMI "\"enableHostVideo\":true,\"enableParticipantsVideo\":false,\"enableJBH\":"
            "false,\"meetingPassword\":\"\",\"enableRegionCustomization\":false}",
            false},
        CompareCase{
            "TypedDiffers",
            "{" PMI "\"enableHostVideo\":true,\"enableParticipantsVideo\":false,\"enableJBH\":"
            "false,\"meetingPassword\":\"\",\"enableRegionCustomization\":false}",
            "{" PMI "\"enableHostVideo\":false,\"enableParticipantsVideo\":false,\"enableJBH\":"
            "false,\"meetingPassword\":\"\",\"enableRegionCustomization\":false}",
            true},
        CompareCase{"TypedOfAnotherType",
                    "{" PMI "\"enableHostVideo\":1,\"enableParticipantsVideo\":false,\"enableJBH\":"
                    "false,\"meetingPassword\":\"\",\"enableRegionCustomization\":false}",
                    "{" PMI "\"enableHostVideo\":1,\"enableParticipantsVideo\":false,\"enableJBH\":"
                    "false,\"meetingPassword\":\"\",\"enableRegionCustomization\":false}",
                    true}),
    [](const ::testing::TestParamInfo<CompareCase>& info) {
      // Names the instance after its row, so a failure reads
      // Rules/SettingCompareTest.ChangedOrNot/TypedDiffers instead of ending in an index.
      return std::string(info.param.szName);
    });

// The rest start from a base where every typed key matches.
std::string Base(const std::string& strMore) {
  // The extra members are passed without a leading comma, which is added only when there are some;
  // an empty argument would otherwise leave ",}" and make the text invalid. Passing
  // "audioOption":1 gives a text ending in "enableRegionCustomization":false,"audioOption":1}. The
  // keys listed here should not be passed again, or the object would hold them twice.
  return "{\"usePMI\":false,\"enableHostVideo\":true,\"enableParticipantsVideo\":false,"
         "\"enableJBH\":false,\"meetingPassword\":\"p\",\"enableRegionCustomization\":false" +
         (strMore.empty() ? std::string() : "," + strMore) + "}";
}

// Unlike CompareCase, the two texts are only member lists to be put into Base. An empty one means
// that the key under test is absent on that side.
struct KeyCompareCase {
  const char* szName;
  const char* szSaved;
  const char* szCurrent;
  bool bChanged;
};
std::ostream& operator<<(std::ostream& os, const KeyCompareCase& c) {
  return os << c.szName;
}

// A fixture of its own because a parameterized fixture is bound to one parameter type.
class SettingKeyCompareTest : public ::testing::TestWithParam<KeyCompareCase> {};

TEST_P(SettingKeyCompareTest, ChangedOrNot) {
  const KeyCompareCase& c = GetParam();
  // Both sides pass through the same Base, so a reported change can come only from the row's own
  // members.
  EXPECT_EQ(CDuiSettingWnd::IsSettingChanged(Wd(Base(c.szSaved)), Wd(Base(c.szCurrent))),
            c.bChanged)
      << c.szSaved << " / " << c.szCurrent;
}

// Absence is treated differently from key to key. A missing audioOption equals 0 and a missing
// meetingSummaryTemplateId equals "", while isSignedInUsersMeetingOn on one side only is a change.
// muteOnEntry, EnableMeetingQA and templateId count only when both sides have them. Order matters
// for additionalDCRegions (US,EU against EU,US is a change) but not for alternateHosts. Some
// differences are ignored: authName, the dial-in hash, the letter case of the waiting room id, and
// thirdPartyAudio when one side is not a string.
INSTANTIATE_TEST_SUITE_P(
    Keys,
    SettingKeyCompareTest,
    ::testing::Values(
        KeyCompareCase{"Same", "", "", false},
        KeyCompareCase{"NumberMissingIsZero", "\"audioOption\":0", "", false},
        KeyCompareCase{"NumberDiffers", "\"audioOption\":1", "\"audioOption\":2", true},
        KeyCompareCase{"TspNumberDiffers", "\"tspAudioOption\":1", "", true},
        KeyCompareCase{"PresenceInOneOnly", "\"isSignedInUsersMeetingOn\":true", "", true},
        KeyCompareCase{"PresenceEqual", "\"isSignedInUsersMeetingOn\":true",
                       "\"isSignedInUsersMeetingOn\":true", false},
        KeyCompareCase{"BothPresentOnlyWhenBoth", "\"muteOnEntry\":true", "", false},
        KeyCompareCase{"BothPresentDiffers", "\"muteOnEntry\":true", "\"muteOnEntry\":false", true},
        KeyCompareCase{"BothLackLanguage", "", "", false},
        KeyCompareCase{"LanguageDiffers", "\"language\":\"en\"", "\"language\":\"fr\"", true},
        KeyCompareCase{"ThirdPartyAudioOnlyAsStrings", "\"thirdPartyAudio\":\"a\"",
                       "\"thirdPartyAudio\":5", false},
        KeyCompareCase{"MeetingAuthByIdAndDomain",
                       "\"meetingAuth\":{\"authId\":\"a\",\"authName\":\"X\"}",
                       "\"meetingAuth\":{\"authId\":\"a\",\"authName\":\"Y\"}", false},
        KeyCompareCase{"MeetingAuthDomainDiffers",
                       "\"meetingAuth\":{\"authId\":\"a\",\"authDomain\":\"x.com\"}",
                       "\"meetingAuth\":{\"authId\":\"a\",\"authDomain\":\"y.com\"}", true},
        KeyCompareCase{"RegionsByPosition", "\"additionalDCRegions\":[\"US\",\"EU\"]",
                       "\"additionalDCRegions\":[\"EU\",\"US\"]", true},
        KeyCompareCase{"TrackingFieldRemoved",
                       "\"trackingFields\":[{\"id\":\"a\",\"mtValue\":\"1\"},{\"id\":\"b\","
                       "\"mtValue\":\"2\"}]",
                       "\"trackingFields\":[{\"id\":\"a\",\"mtValue\":\"1\"}]", true},
        KeyCompareCase{"TrackingValueChanged", "\"trackingFields\":[{\"mtValue\":\"1\"}]",
                       "\"trackingFields\":[{\"mtValue\":\"2\"}]", true},
        KeyCompareCase{"AlternateHostsAsASubset", "\"alternateHosts\":[\"a@x\",\"b@x\"]",
                       "\"alternateHosts\":[\"b@x\",\"a@x\"]", false},
        KeyCompareCase{"AlternateHostReplaced", "\"alternateHosts\":[\"a@x\",\"b@x\"]",
                       "\"alternateHosts\":[\"a@x\",\"c@x\"]", true},
        KeyCompareCase{"DialinTollFreeInOneOnly",
                       "\"availableDialinCountry\":{\"includedTollfree\":true}",
                       "\"availableDialinCountry\":{}", true},
        KeyCompareCase{"DialinCountriesDiffer",
                       "\"availableDialinCountry\":{\"selectedCountries\":[\"US\"]}",
                       "\"availableDialinCountry\":{\"selectedCountries\":[\"DE\"]}", true},
        KeyCompareCase{"DialinHashIgnored", "\"availableDialinCountry\":{\"hash\":\"1\"}",
                       "\"availableDialinCountry\":{\"hash\":\"2\"}", false},
        KeyCompareCase{"SummaryTemplateMissingIsEmpty", "\"meetingSummaryTemplateId\":\"\"", "",
                       false},
        KeyCompareCase{"SummaryTemplateInOne", "\"meetingSummaryTemplateId\":\"t\"", "", true},
        KeyCompareCase{"WaitingRoomOptionIgnoresCase", "\"waitingRoomUserOption\":{\"id\":\"AB\"}",
                       "\"waitingRoomUserOption\":{\"id\":\"ab\"}", false},
        KeyCompareCase{"WaitingRoomOptionDiffers", "\"waitingRoomUserOption\":{\"id\":\"a\"}",
                       "\"waitingRoomUserOption\":{}", true},
        KeyCompareCase{"TemplateById", "\"meetingTemplate\":{\"templateId\":\"1\"}",
                       "\"meetingTemplate\":{\"templateName\":\"x\"}", false},
        KeyCompareCase{"TemplateDiffers", "\"meetingTemplate\":{\"templateId\":\"1\"}",
                       "\"meetingTemplate\":{\"templateId\":\"2\"}", true},
        KeyCompareCase{"RegionPolicyType", "\"RegionPolicy\":{\"regionType\":1,\"regionCodes\":[]}",
                       "\"RegionPolicy\":{\"regionType\":2,\"regionCodes\":[]}", true},
        KeyCompareCase{"RegionPolicyCodes",
                       "\"RegionPolicy\":{\"regionType\":1,\"regionCodes\":[\"CN\"]}",
                       "\"RegionPolicy\":{\"regionType\":1,\"regionCodes\":[\"CN\"]}", false},
        KeyCompareCase{"QAOnlyWhenBoth", "\"EnableMeetingQA\":true", "", false},
        KeyCompareCase{"QADiffers", "\"EnableMeetingQA\":true", "\"EnableMeetingQA\":false", true}),
    [](const ::testing::TestParamInfo<KeyCompareCase>& info) {
      // Reuses the row's name, so two rows with the same name would make the registration fail.
      return std::string(info.param.szName);
    });

}  // namespace
