// Byte-exact wire forms of both units: presence of zero values, sign extension, packing, tags
// of high field numbers, empty sub-messages, kept unknown fields and map entries.

#include <schema/SchemaSamples.h>

#include <gtest/gtest.h>
#include <jvxtest/Cases.h>
#include <jvxtest/Files.h>

#include "WireReparse.h"

#include <functional>
#include <ostream>
#include <string>

namespace pb = ::com::vandrel::webapp::proto;
using jvxtest::FromHex;
using jvxtest::HexBytes;
using jvxtest::schema::SerializeBytes;
using schematest::Reparsed;

namespace {

// Holds a table that pairs a function producing a message's bytes with the hex those bytes must
// equal. The functions either fill a fresh message and serialise it, or feed hex to Reparsed,
// which parses it and serialises the result, so the second kind shows what survives a read. One
// parameterised test walks the table, so a new case is just a new row. The map cases depend on
// SerializeBytes writing entries in a fixed order; without that their bytes could differ between
// runs.
struct GoldenCase {
  std::string name;
  // Deferred so that the message is built inside the running test and not while the table is
  // initialised; a failed parse in Reparsed is then reported against its own case.
  std::function<std::string()> bytes;
  // Spaces are only for reading. An empty string means the message must write no bytes at all.
  std::string expectedHex;
};

// gtest finds this overload by argument lookup when it prints the parameter; without it a failure
// would dump the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const GoldenCase& c) {
  return os << c.name;
}

// To read a row, decode the tag first: field number times 8 plus wire type, as a varint with the
// low seven bits first. For example a2 14 is 0x22 + 0x14 * 128 = 2594 = 324 * 8 + 2, so field 324,
// length-delimited.
const GoldenCase kGoldenCases[] = {
    // Main unit.
    {"AuthTypeZeroIsWritten",
     [] {
       pb::AuthProto m;
       m.set_authtype(0);
       return SerializeBytes(m);
     },
     "18 00"},
    {"EmptyAuthWritesNothing", [] { return SerializeBytes(pb::AuthProto()); }, ""},
    {"EmptyStringIsWritten",
     [] {
       pb::AuthProto m;
       m.set_authid("");
       return SerializeBytes(m);
     },
     "0a 00"},
    {"NegativeInt32TakesTenBytes",
     [] {
       // A negative int32 is widened to 64 bits before encoding, and 64 bits in groups of seven
       // take ten bytes: nine ff and a final 01.
       pb::MeetingProto m;
       m.set_duration(-1);
       return SerializeBytes(m);
     },
     "40 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedField324HoldsOneAndMinusOne",
     [] {
       // One tag and one length cover both values: 0b is 11, one byte for 1 plus ten for -1.
       pb::MeetingProto m;
       m.add_number324(1);
       m.add_number324(-1);
       return SerializeBytes(m);
     },
     "a2 14 0b 01 ff ff ff ff ff ff ff ff ff 01"},
    {"PackedOneTwoThreeHundred",
     [] {
       // 300 is 2 * 128 + 44, so it goes out as ac 02, and the length is 1 + 1 + 2 = 4.
       pb::MeetingSummarySettingProto m;
       m.add_number3(1);
       m.add_number3(2);
       m.add_number3(300);
       return SerializeBytes(m);
     },
     "1a 04 01 02 ac 02"},
    {"EmptyPackedListWritesNothing",
     [] {
       // Taking the mutable list adds no element, and a repeated field has no presence of its own,
       // unlike a sub-message obtained the same way.
       pb::MeetingSummarySettingProto m;
       m.mutable_number3();
       return SerializeBytes(m);
     },
     ""},
    {"UnpackedAndPackedMixedParseIntoOneList",
     [] { return Reparsed<pb::MeetingSummarySettingProto>("18 01 1a 02 02 03 18 04"); },
     "1a 04 01 02 03 04"},
    {"OccurrenceFieldTwoZero",
     [] {
       pb::MeetingOccurrenceProto m;
       m.set_number2(0);
       return SerializeBytes(m);
     },
     "10 00"},
    {"EmptySubMessageInAListIsWritten",
     [] {
       // The middle element has no fields set but still counts: 0a 00 keeps its place, so the
       // reader sees three elements in the same order.
       pb::MeetingLogoList m;
       m.add_meetinglogo()->set_number1(1);
       m.add_meetinglogo();
       m.add_meetinglogo()->set_number1(3);
       return SerializeBytes(m);
     },
     "0a 02 08 01 0a 00 0a 02 08 03"},
    {"EnumValueOutsideTheEnumIsKept", [] { return Reparsed<pb::AIFreeTrialProto>("08 0a"); },
     "08 0a"},
    {"UnknownFieldComesAfterTheLastKnown",
     [] { return Reparsed<pb::AuthProto>("f8 01 07 22 01 78 0a 01 61"); },
     "0a 01 61 22 01 78 f8 01 07"},
    {"KnownNumberWithOtherWireTypeIsKeptUnknown",
     [] { return Reparsed<pb::AuthProto>("1a 01 41 0a 01 61"); }, "0a 01 61 1a 01 41"},
    {"MapEntryWritesKeyAndEmptyValue",
     [] {
       // An entry is a small message with the key as field 1 and the value as field 2. Both are
       // written even when the value is empty, hence the closing 12 00.
       pb::MeetingProto m;
       (*m.mutable_inmeetingdisclaimerparams())["k"] = "";
       return SerializeBytes(m);
     },
     "92 14 05 0a 01 6b 12 00"},
    {"MapEntryWithoutValueGetsTheEmptyValue",
     [] { return Reparsed<pb::MeetingProto>("92 14 03 0a 01 6b"); }, "92 14 05 0a 01 6b 12 00"},
    {"MapEntryValueBeforeKeyAndUnknownInsideEntry",
     [] { return Reparsed<pb::MeetingProto>("92 14 08 12 01 76 18 05 0a 01 6b"); },
     "92 14 06 0a 01 6b 12 01 76"},
    {"MapSameKeyTwiceKeepsTheLaterValue",
     [] {
       // Two complete entries for key k arrive, with v (76) and then w (77). The later one
       // replaces the earlier, and a single entry is written back.
       return Reparsed<pb::MeetingProto>("92 14 06 0a 01 6b 12 01 76 92 14 06 0a 01 6b 12 01 77");
     },
     "92 14 06 0a 01 6b 12 01 77"},
    {"DeterministicTextKeyOrder",
     [] {
       // Inserted as b, a, ab but expected as a, ab, b: text keys sort bytewise, with a prefix
       // before the longer key.
       pb::ServerDNS m;
       (*m.mutable_config())["b"] = "2";
       (*m.mutable_config())["a"] = "1";
       (*m.mutable_config())["ab"] = "3";
       return SerializeBytes(m);
     },
     "12 06 0a 01 61 12 01 31 12 07 0a 02 61 62 12 01 33 12 06 0a 01 62 12 01 32"},
    {"DeterministicNumericKeyOrderWithNegativeKey",
     [] {
       // Keys sort as signed numbers, so -1 precedes 2 and 5. Its entry is 0e = 14 bytes long: a
       // tag, ten key bytes and three for the value.
       pb::AIHelpmateAppItem m;
       (*m.mutable_tips())[5] = "e";
       (*m.mutable_tips())[-1] = "n";
       (*m.mutable_tips())[2] = "b";
       return SerializeBytes(m);
     },
     "32 0e 08 ff ff ff ff ff ff ff ff ff 01 12 01 6e 32 05 08 02 12 01 62 32 05 08 05 12 01 65"},
    {"MessageValuedMapEntry",
     [] {
       pb::ServerDNS m;
       (*m.mutable_meetingzonedns())["z"].add_items("x");
       return SerializeBytes(m);
     },
     "1a 08 0a 01 7a 12 03 0a 01 78"},
    // Profile unit.
    {"ProfileOptionWordZeroIsWritten",
     [] {
       pb::UserProfile m;
       m.set_useroption7(0);
       return SerializeBytes(m);
     },
     "e0 0b 00"},
    {"ProfileField7MinusOne",
     [] {
       pb::UserProfile m;
       m.set_value7(-1);
       return SerializeBytes(m);
     },
     "38 ff ff ff ff ff ff ff ff ff 01"},
    {"ProfilePackedField191",
     [] {
       pb::UserProfile m;
       m.add_values191(1);
       m.add_values191(300);
       return SerializeBytes(m);
     },
     "fa 0b 03 01 ac 02"},
    {"ProfileUnpackedField191ParsesIntoTheList",
     [] { return Reparsed<pb::UserProfile>("f8 0b 01 f8 0b ac 02"); }, "fa 0b 03 01 ac 02"},
    {"ProfileHighestAndBoolFields",
     [] {
       pb::UserProfile m;
       // Set in the opposite order to the output: fields are written by number, 91 (d8 05) before
       // 264 (c0 10), whatever order the setters ran in.
       m.set_value264(0);
       m.set_flag91(true);
       return SerializeBytes(m);
     },
     "d8 05 01 c0 10 00"},
    {"ProfileUnknownField89AfterField264",
     [] { return Reparsed<pb::UserProfile>("c8 05 07 c0 10 01"); }, "c0 10 01 c8 05 07"},
    {"ProfileDouble",
     [] {
       pb::AICreditInfo m;
       // A double is eight fixed bytes, lowest first, so 1.0 (3ff0000000000000) ends in f0 3f.
       m.set_value2(1.0);
       return SerializeBytes(m);
     },
     "11 00 00 00 00 00 00 f0 3f"},
    {"ProfileNegativeInt32",
     [] {
       pb::BillingStatus m;
       m.set_value1(-1);
       return SerializeBytes(m);
     },
     "08 ff ff ff ff ff ff ff ff ff 01"},
    {"ProfileTwoByteTags",
     [] {
       pb::AdvancedWhiteboardProto m;
       // Field 16 is the first whose tag needs two bytes: 16 * 8 = 128 no longer fits in seven
       // bits.
       m.set_flag16(true);
       m.set_flag19(true);
       return SerializeBytes(m);
     },
     "80 01 01 98 01 01"},
    {"ProfileFieldOrderAndEmptySubMessage",
     [] {
       pb::AlternativeHost m;
       // The call alone makes the sub-message present, so it is written as da 01 00 (field 27,
       // length 0) although nothing is set in it.
       m.mutable_usersensitivitylabels();
       m.set_id("a");
       return SerializeBytes(m);
     },
     "0a 01 61 da 01 00"},
    {"ProfileStringListAndFalseFlag",
     [] {
       pb::AvailableDialinCountry m;
       m.add_countries("US");
       m.add_countries("FR");
       m.set_includedtollfree(false);
       return SerializeBytes(m);
     },
     "12 02 55 53 12 02 46 52 20 00"},
    {"ProfileListOfOneEmptyMessage",
     [] {
       pb::BandwidthLimitationList m;
       m.add_bandwidthlimitation();
       return SerializeBytes(m);
     },
     "0a 00"},
};

class WireGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(WireGolden, Bytes) {
  // Both sides pass through HexBytes, so the spacing used in the table cannot cause a mismatch and
  // a failure shows readable hex.
  EXPECT_EQ(HexBytes(GetParam().bytes()), HexBytes(FromHex(GetParam().expectedHex)));
}

INSTANTIATE_TEST_SUITE_P(Schema,
                         WireGolden,
                         ::testing::ValuesIn(kGoldenCases),
                         jvxtest::CaseName());

}  // namespace
