// Byte-exact wire forms beside the main golden table: one row per packed field of either unit,
// and the worked examples of the profile messages.

#include <schema/SchemaSamples.h>

#include <gtest/gtest.h>
#include <jvxtest/Cases.h>
#include <jvxtest/Files.h>

#include "WireReparse.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace pb = ::com::vandrel::webapp::proto;
using jvxtest::FromHex;
using jvxtest::HexBytes;
using jvxtest::schema::SerializeBytes;
using schematest::Reparsed;

namespace {

// Compares serialised messages with hand-written hex, byte for byte. Each row holds a name, a
// function that yields the bytes and the hex expected of it; two tables feed two fixtures whose
// test bodies are alike. Most rows set fields and serialise, while those using Reparsed start from
// wire bytes and expect the form in which they are written back. Adding a row to either table is
// enough to add a test.
struct WireCase {
  std::string name;
  // A function and not a finished string, so the message is built while the test runs and not
  // while the table is initialised.
  std::function<std::string()> bytes;
  // Spaces are only for reading; both sides are brought to one format before the comparison.
  std::string expectedHex;
};

// Lets gtest name the row in a failure message instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const WireCase& c) {
  return os << c.name;
}

// Every packed list: int32 elements 1 and -1 (ten bytes), int64 elements 300 and 2^40, floats
// 1 and -2.5, all in one length-delimited record.
const WireCase kPackedCases[] = {
    {"PackedKRGoogleMeetIntegrationInfo4",
     [] {
       // 22 is field 4 with wire type 2, and 0b is the payload length: one byte for 1 and ten for
       // -1, which is sign-extended to 64 bits.
       pb::KRGoogleMeetIntegrationInfo m;
       m.add_values4(1);
       m.add_values4(-1);
       return SerializeBytes(m);
     },
     "22 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedKRTeamsIntegrationInfo4",
     [] {
       pb::KRTeamsIntegrationInfo m;
       m.add_values4(1);
       m.add_values4(-1);
       return SerializeBytes(m);
     },
     "22 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedKRWebexIntegrationInfo6",
     [] {
       // The same payload under field 6, whose tag is 6 * 8 + 2 = 50, or 32 in hex.
       pb::KRWebexIntegrationInfo m;
       m.add_values6(1);
       m.add_values6(-1);
       return SerializeBytes(m);
     },
     "32 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedMessengerOptions17",
     [] {
       // Field 17 gives the tag 138, too large for one byte, hence 8a 01. The length 08 is two
       // bytes for 300 and six for 2^40, whose single bit lands in the sixth group as 20.
       pb::MessengerOptions m;
       m.add_values17(300);
       m.add_values17(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "8a 01 08 ac 02 80 80 80 80 80 20"},
    {"PackedMessengerOptions35",
     [] {
       // Field 35 gives 282, written 9a 02; the payload is the same as for field 17.
       pb::MessengerOptions m;
       m.add_values35(300);
       m.add_values35(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "9a 02 08 ac 02 80 80 80 80 80 20"},
    {"PackedOptionsChangedKVProto2",
     [] {
       pb::OptionsChangedKVProto m;
       m.add_values2(300);
       m.add_values2(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "12 08 ac 02 80 80 80 80 80 20"},
    {"PackedUserProfile191",
     [] {
       // Field 191 gives 1530, which is 11 * 128 + 122, so the tag is fa 0b.
       pb::UserProfile m;
       m.add_values191(300);
       m.add_values191(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "fa 0b 08 ac 02 80 80 80 80 80 20"},
    {"PackedBioGalleryIdentifyInfo4",
     [] {
       // Floats take four bytes each, lowest byte first: 1.0 is 3f800000 and -2.5 is c0200000. The
       // length 08 is thus the element count times four.
       pb::BioGalleryIdentifyInfo m;
       m.add_value4(1.0f);
       m.add_value4(-2.5f);
       return SerializeBytes(m);
     },
     "22 08 00 00 80 3f 00 00 20 c0"},
    {"PackedBioGalleryItem2",
     [] {
       pb::BioGalleryItem m;
       m.add_value2(1.0f);
       m.add_value2(-2.5f);
       return SerializeBytes(m);
     },
     "12 08 00 00 80 3f 00 00 20 c0"},
    {"PackedBioGalleryVerifyInfo2",
     [] {
       pb::BioGalleryVerifyInfo m;
       m.add_value2(1.0f);
       m.add_value2(-2.5f);
       return SerializeBytes(m);
     },
     "12 08 00 00 80 3f 00 00 20 c0"},
    {"PackedHistoryMeetingProto34",
     [] {
       // Fields 34, 38 and 45 of this message carry the same payload, so these rows differ in the
       // tag alone: 92 02, b2 02 and ea 02.
       pb::HistoryMeetingProto m;
       m.add_number34(300);
       m.add_number34(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "92 02 08 ac 02 80 80 80 80 80 20"},
    {"PackedHistoryMeetingProto38",
     [] {
       pb::HistoryMeetingProto m;
       m.add_number38(300);
       m.add_number38(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "b2 02 08 ac 02 80 80 80 80 80 20"},
    {"PackedHistoryMeetingProto45",
     [] {
       pb::HistoryMeetingProto m;
       m.add_number45(300);
       m.add_number45(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "ea 02 08 ac 02 80 80 80 80 80 20"},
    {"PackedLogoutKRDevices1",
     [] {
       pb::LogoutKRDevices m;
       m.add_number1(1);
       m.add_number1(-1);
       return SerializeBytes(m);
     },
     "0a 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedMeetingProto324",
     [] {
       // Field 324 gives 2594, which is 20 * 128 + 34, so the tag is a2 14.
       pb::MeetingProto m;
       m.add_number324(1);
       m.add_number324(-1);
       return SerializeBytes(m);
     },
     "a2 14 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedMeetingStatusProto8",
     [] {
       pb::MeetingStatusProto m;
       m.add_number8(1);
       m.add_number8(-1);
       return SerializeBytes(m);
     },
     "42 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedMeetingSummarySettingProto3",
     [] {
       pb::MeetingSummarySettingProto m;
       m.add_number3(1);
       m.add_number3(-1);
       return SerializeBytes(m);
     },
     "1a 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedProfileAmendmentREQ3",
     [] {
       pb::ProfileAmendmentREQ m;
       m.add_number3(300);
       m.add_number3(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "1a 08 ac 02 80 80 80 80 80 20"},
    {"PackedRecordingProto5",
     [] {
       // This message has int64 lists in fields 5 and 12 and int32 lists in 13 and 14. Each pair
       // is fed the values of its own width, so mixing up the two types changes the payload.
       pb::RecordingProto m;
       m.add_number5(300);
       m.add_number5(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "2a 08 ac 02 80 80 80 80 80 20"},
    {"PackedRecordingProto12",
     [] {
       pb::RecordingProto m;
       m.add_number12(300);
       m.add_number12(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "62 08 ac 02 80 80 80 80 80 20"},
    {"PackedRecordingProto13",
     [] {
       pb::RecordingProto m;
       m.add_number13(1);
       m.add_number13(-1);
       return SerializeBytes(m);
     },
     "6a 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedRecordingProto14",
     [] {
       pb::RecordingProto m;
       m.add_number14(1);
       m.add_number14(-1);
       return SerializeBytes(m);
     },
     "72 0b 01 ff ff ff ff ff ff ff ff ff 01"},
};

// Single cases for presence, field order, negative numbers, lists and maps. A value set to zero,
// false or empty is still written in these messages, which the rows with 00 rely on.
const WireCase kExampleCases[] = {
    {"CheckInInfoField8",
     [] {
       pb::CheckInInfo m;
       m.set_value8(1);
       return SerializeBytes(m);
     },
     "40 01"},
    {"CloudPBXField11MinusTwo",
     [] {
       // A negative int32 is widened to 64 bits first, so -2 takes ten bytes: fe, eight times ff,
       // then 01.
       pb::CloudPBX m;
       m.set_value11(-2);
       return SerializeBytes(m);
     },
     "58 fe ff ff ff ff ff ff ff ff 01"},
    {"CloudPBXField11MinusTwoParsesBack",
     [] { return Reparsed<pb::CloudPBX>("58 fe ff ff ff ff ff ff ff ff 01"); },
     "58 fe ff ff ff ff ff ff ff ff 01"},
    {"CoachMarkNumInfoTwoToTheForty",
     [] {
       // 2^40 has no bits in its low half, so a 32-bit field would write a plain 0 here.
       pb::CoachMarkNumInfo m;
       m.set_value2(int64_t{1} << 40);
       return SerializeBytes(m);
     },
     "10 80 80 80 80 80 20"},
    {"CountryCodeProtoField8Is300",
     [] {
       // 300 is 2 * 128 + 44; the low group 44 with the top bit set is ac, and 02 follows.
       pb::CountryCodeProto m;
       m.set_value8(300);
       return SerializeBytes(m);
     },
     "40 ac 02"},
    {"ClientSettingsEmptyCloudPBX",
     [] {
       // Calling the mutable accessor is enough to create the sub-message and mark it present, so
       // an empty record is written.
       pb::ClientSettings m;
       m.mutable_cloudpbx();
       return SerializeBytes(m);
     },
     "1a 00"},
    {"ClientSdkActionTextAndEmptyText",
     [] {
       // An empty element keeps its place in the list as a record of length 0.
       pb::ClientSdkAction m;
       m.add_actions("a");
       m.add_actions("");
       return SerializeBytes(m);
     },
     "12 01 61 12 00"},
    {"EscrowSettingFalse",
     [] {
       pb::EscrowSetting m;
       m.set_flag1(false);
       return SerializeBytes(m);
     },
     "08 00"},
    {"FeaturesControlOptionsMinusOne",
     [] {
       pb::FeaturesControlOptions m;
       m.set_value2(-1);
       return SerializeBytes(m);
     },
     "10 ff ff ff ff ff ff ff ff ff 01"},
    {"FavoriteItemEmptyUser",
     [] {
       pb::FavoriteItem m;
       m.mutable_favoriteuser();
       return SerializeBytes(m);
     },
     "0a 00"},
    {"LedHZFalse",
     [] {
       pb::LedHZ m;
       m.set_flag1(false);
       return SerializeBytes(m);
     },
     "08 00"},
    {"MediaDeviceSettingField20",
     [] {
       // Field 20 with wire type 0 gives 160, written a0 01; the last 01 is the value.
       pb::MediaDeviceSetting m;
       m.set_flag20(true);
       return SerializeBytes(m);
     },
     "a0 01 01"},
    {"MediaDeviceSettingField16Empty",
     [] {
       pb::MediaDeviceSetting m;
       m.set_device_display_name("");
       return SerializeBytes(m);
     },
     "82 01 00"},
    {"JoinMeetingRegionPolicyCodesInOrder",
     [] {
       // The codes keep the order in which they were added, US before DE; a list is not sorted on
       // writing.
       pb::JoinMeetingRegionPolicy m;
       m.set_regiontype(2);
       m.add_regioncodes("US");
       m.add_regioncodes("DE");
       return SerializeBytes(m);
     },
     "08 02 12 02 55 53 12 02 44 45"},
    {"KeyValOptionMinusOne",
     [] {
       pb::KeyValOption m;
       m.set_value3(-1);
       return SerializeBytes(m);
     },
     "18 ff ff ff ff ff ff ff ff ff 01"},
    {"MeetingTabSettingFalse",
     [] {
       pb::MeetingTabSetting m;
       m.set_flag1(false);
       return SerializeBytes(m);
     },
     "08 00"},
    {"MeetingTabSettingFalseAndField5",
     [] {
       // Set in reverse on purpose: the output follows the field numbers and not the order of the
       // calls.
       pb::MeetingTabSetting m;
       m.set_value5(1);
       m.set_flag1(false);
       return SerializeBytes(m);
     },
     "08 00 28 01"},
    {"MeetingTemplateTypeMinusOne",
     [] {
       pb::MeetingTemplate m;
       m.set_templatetype(-1);
       return SerializeBytes(m);
     },
     "10 ff ff ff ff ff ff ff ff ff 01"},
    {"MeetingTemplateIdBeforeType",
     [] {
       pb::MeetingTemplate m;
       m.set_templatetype(3);
       m.set_templateid("a");
       return SerializeBytes(m);
     },
     "0a 01 61 10 03"},
    {"MeetingTemplateEmptyCoHostAccess",
     [] {
       pb::MeetingTemplate m;
       m.mutable_grantcohostaccess();
       return SerializeBytes(m);
     },
     "8a 01 00"},
    {"MessengerOptionsField1Zero",
     [] {
       pb::MessengerOptions m;
       m.set_value1(0);
       return SerializeBytes(m);
     },
     "08 00"},
    {"MessengerOptionsField1MinusOne",
     [] {
       pb::MessengerOptions m;
       m.set_value1(-1);
       return SerializeBytes(m);
     },
     "08 ff ff ff ff ff ff ff ff ff 01"},
    {"MessengerOptionsField17OneAnd300",
     [] {
       // One record of three payload bytes, 01 and ac 02. The two Reparsed rows after it reach the
       // same form from separate elements and from a mix of both, so the parser must accept either
       // and append in order.
       pb::MessengerOptions m;
       m.add_values17(1);
       m.add_values17(300);
       return SerializeBytes(m);
     },
     "8a 01 03 01 ac 02"},
    {"MessengerOptionsField17FromSingleElements",
     [] { return Reparsed<pb::MessengerOptions>("88 01 01 88 01 ac 02"); }, "8a 01 03 01 ac 02"},
    {"MessengerOptionsField17PackedThenSingle",
     [] { return Reparsed<pb::MessengerOptions>("8a 01 01 01 88 01 ac 02"); }, "8a 01 03 01 ac 02"},
    {"MessengerOptionsDuplicateTextsKept",
     [] {
       // The repeated text is written twice: a list does not drop duplicates.
       pb::MessengerOptions m;
       m.add_doc_summary_file_type("a");
       m.add_doc_summary_file_type("a");
       return SerializeBytes(m);
     },
     "9a 03 01 61 9a 03 01 61"},
    {"RendererOptionFlags3And9",
     [] {
       pb::RendererOption m;
       m.set_flag9(true);
       m.set_flag3(true);
       return SerializeBytes(m);
     },
     "18 01 48 01"},
    {"RendererOptionFlags3And9AndFalse7",
     [] {
       // The false flag appears as 38 00 between fields 3 and 9, because it was set; a flag left
       // alone, as in the row before, writes nothing.
       pb::RendererOption m;
       m.set_flag9(true);
       m.set_flag7(false);
       m.set_flag3(true);
       return SerializeBytes(m);
     },
     "18 01 38 00 48 01"},
    {"OptionsChangedKVListAndText",
     [] {
       // Numbers are packed even when there is only one, as 12 01 01. Texts cannot be packed and
       // take a record each.
       pb::OptionsChangedKVProto m;
       m.add_values2(1);
       m.add_featureids("x");
       return SerializeBytes(m);
     },
     "12 01 01 1a 01 78"},
    {"OptionsChangedKVSingleElement", [] { return Reparsed<pb::OptionsChangedKVProto>("10 01"); },
     "12 01 01"},
    {"RoomProfileTemplateMediaDeviceSetting6Alone",
     [] {
       // The outer length 03 covers the two-byte tag and the value of the inner flag. Only field 6
       // is touched, so no other setting may appear.
       pb::RoomProfileTemplate m;
       m.mutable_mediadevicesetting6()->set_flag20(true);
       return SerializeBytes(m);
     },
     "32 03 a0 01 01"},
    {"RoomProfileTemplateEmptyRendererOptions",
     [] {
       pb::RoomProfileTemplate m;
       m.mutable_roomrendereroptions();
       return SerializeBytes(m);
     },
     "22 00"},
    {"SipPhoneIntegrationTwoByteTags",
     [] {
       // Fields 16, 23 and 24 all lie past 15, the last number whose tag fits one byte. They are
       // set out of order and must come out ascending.
       pb::SipPhoneIntegration m;
       m.set_dtmfmethod("a");
       m.set_flag23(true);
       m.set_value16(1);
       return SerializeBytes(m);
     },
     "80 01 01 b8 01 01 c2 01 01 61"},
    {"KRAllowPairedByPortableCKRFalse",
     [] {
       pb::KRAllowPairedByPortableCKR m;
       m.set_flag1(false);
       return SerializeBytes(m);
     },
     "08 00"},
    {"KRAlertOptionsMinusOne",
     [] {
       pb::KRAlertOptions m;
       m.set_value2(-1);
       return SerializeBytes(m);
     },
     "10 ff ff ff ff ff ff ff ff ff 01"},
    {"TrackingFieldRequiredFalse",
     [] {
       pb::TrackingField m;
       m.set_required(false);
       return SerializeBytes(m);
     },
     "10 00"},
    {"KREncWithGCMInfoFalse",
     [] {
       pb::KREncWithGCMInfo m;
       m.set_flag1(false);
       return SerializeBytes(m);
     },
     "08 00"},
    {"KREncWithGCMInfoAllTrue",
     [] {
       pb::KREncWithGCMInfo m;
       m.set_flag3(true);
       m.set_flag2(true);
       m.set_flag1(true);
       return SerializeBytes(m);
     },
     "08 01 10 01 18 01"},
    {"KRGoogleMeetListFromMixedForms",
     [] { return Reparsed<pb::KRGoogleMeetIntegrationInfo>("20 01 22 02 02 03 20 04"); },
     "22 04 01 02 03 04"},
    {"KRGoogleMeetEmptyListWritesNothing",
     [] {
       // An empty list has no presence of its own, so touching it through the mutable accessor
       // writes nothing, unlike an empty sub-message.
       pb::KRGoogleMeetIntegrationInfo m;
       m.mutable_values4();
       return SerializeBytes(m);
     },
     ""},
    {"KappsFeatureConfMinusOne",
     [] {
       pb::KappsFeatureConf m;
       m.set_value1(-1);
       return SerializeBytes(m);
     },
     "08 ff ff ff ff ff ff ff ff ff 01"},
    {"KappsFeatureConfZero",
     [] {
       pb::KappsFeatureConf m;
       m.set_value1(0);
       return SerializeBytes(m);
     },
     "08 00"},
    {"KappsProtoField42",
     [] {
       // Field 42 gives 338, written d2 02, followed by length 01 and the letter u.
       pb::KappsProto m;
       m.set_rtmsautostartsettingspageclientspecificurl("u");
       return SerializeBytes(m);
     },
     "d2 02 01 75"},
    {"QuillonProtoMapFiveTrue",
     [] {
       // 72 is field 14 with wire type 2. The four bytes of the entry are the key 5 under field 1
       // and the value true under field 2.
       pb::QuillonProto m;
       (*m.mutable_featureswitch())[5] = true;
       return SerializeBytes(m);
     },
     "72 04 08 05 10 01"},
    {"QuillonProtoMapZeroFalse",
     [] {
       // Key and value are both written although each is zero. The Reparsed row that follows feeds
       // the value ahead of the key and expects the key first again.
       pb::QuillonProto m;
       (*m.mutable_featureswitch())[0] = false;
       return SerializeBytes(m);
     },
     "72 04 08 00 10 00"},
    {"QuillonProtoMapValueBeforeKey",
     [] { return Reparsed<pb::QuillonProto>("72 04 10 01 08 05"); }, "72 04 08 05 10 01"},
    {"QuillonProtoField16",
     [] {
       pb::QuillonProto m;
       m.set_chatcanvasurl("c");
       return SerializeBytes(m);
     },
     "82 01 01 63"},
};

// Two fixtures, because a parameterised test runs for every table instantiated on its fixture; the
// packed rows and the examples thus stay separate suites.
class WirePacked : public ::testing::TestWithParam<WireCase> {};
class WireExample : public ::testing::TestWithParam<WireCase> {};

TEST_P(WirePacked, Bytes) {
  // Passing the expected text through FromHex and back evens out its spacing, and a mismatch is
  // shown as readable hex on both sides.
  EXPECT_EQ(HexBytes(GetParam().bytes()), HexBytes(FromHex(GetParam().expectedHex)));
}

TEST_P(WireExample, Bytes) {
  EXPECT_EQ(HexBytes(GetParam().bytes()), HexBytes(FromHex(GetParam().expectedHex)));
}

INSTANTIATE_TEST_SUITE_P(Schema,
                         WirePacked,
                         ::testing::ValuesIn(kPackedCases),
                         jvxtest::CaseName());
// The prefix Schema can be used again because the suite it is joined to differs.
INSTANTIATE_TEST_SUITE_P(Schema,
                         WireExample,
                         ::testing::ValuesIn(kExampleCases),
                         jvxtest::CaseName());

}  // namespace
