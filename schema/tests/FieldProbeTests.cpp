// Conformance probes for the messages the system reads: for every field of the table, the
// generated class must know the number with the table's wire type, keep the table's value type
// and have the table's cardinality; every number outside the table must stay unknown. Nothing
// here uses reflection: known fields are written before the kept unknown ones, so a marker
// field with a number no message uses shows whether the probed field was taken as known.

#include <webapp_main.pb.h>
#include <webapp_profile.pb.h>

#include <gtest/gtest.h>
#include <jvxtest/Cases.h>
#include <jvxtest/Files.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pb = ::com::vandrel::webapp::proto;
using ::google::protobuf::MessageLite;
using jvxtest::HexBytes;

namespace {

// Encodes protobuf wire bytes by hand and runs them through the generated messages, to check each
// row of a field table against what its class parses and writes. ParseFields splits a row into
// number and kind, ProbeOf derives an input and its expected output from each pair, and
// Reserialised passes the input through a new message. One test feeds the marker ahead of the
// input and expects it behind the output; the other expects numbers outside the table to come back
// in the order they went in. No message is reused between probes, so one result cannot affect the
// next.
std::string Varint(std::uint64_t v) {
  std::string s;
  // Seven bits go out per byte, lowest group first, with the top bit set while more follow: 300
  // becomes ac 02.
  while (v >= 0x80) {
    s += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  // The last group is written without a condition, so 0 still gives one byte, 00.
  s += static_cast<char>(v);
  return s;
}
// The low three bits hold the wire type and the rest the field number: field 1 with type 2 is 0a,
// while field 16 with type 0 is 128 and already takes two bytes, 80 01.
std::string Tag(std::uint32_t field, int wireType) {
  return Varint(std::uint64_t{field} << 3 | static_cast<std::uint32_t>(wireType));
}
// The length counts the payload bytes only, not the tag or itself: Len(4, "a") is 22 01 61. An
// empty payload still gives a record, with length 00.
std::string Len(std::uint32_t field, const std::string& payload) {
  return Tag(field, 2) + Varint(payload.size()) + payload;
}
// Shifting puts the lowest byte first whatever the byte order of the host, as the wire format
// asks.
std::string Fixed(std::uint64_t bits, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i)
    s += static_cast<char>(bits >> (8 * i));
  return s;
}
// Copying the bits keeps the exact IEEE pattern, where a cast would convert the number. 1.5 gives
// six zero bytes, then f8 3f.
std::string DoubleBytes(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return Fixed(bits, 8);
}
// The four-byte counterpart: 1.5f has the bits 3fc00000 and is written 00 00 c0 3f.
std::string FloatBytes(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return Fixed(bits, 4);
}

// 2^33 + 2^31 + 2: an int32 keeps 0x80000002 and writes it sign-extended (ten bytes), a uint32
// writes the same bits in five, an int64 keeps all of it, a bool becomes 1.
constexpr std::uint64_t kWide = (std::uint64_t{1} << 33) | (std::uint64_t{1} << 31) | 2;
// The highest legal field number; no message of the schema uses it.
constexpr std::uint32_t kMarkerField = 536870911;
// Fed first and expected last. The value 7 has no meaning beyond making the record recognisable.
const std::string kMarker = Tag(kMarkerField, 0) + Varint(7);

// Gives every message class a factory of one signature, so that the table can hold a plain
// function pointer for each. The caller owns the new message.
template <class T>
std::unique_ptr<MessageLite> New() {
  return std::make_unique<T>();
}

// One row for each message class probed.
struct ProbeCase {
  std::string name;
  std::unique_ptr<MessageLite> (*make)();
  // Stated apart from the table text, so an entry lost from or merged into its neighbour in that
  // text fails the count check.
  std::size_t fieldCount;
  const char* fields;  // "number:kind ...", see Field below
};

// gtest prints the parameter of a failing case through this operator; without it the raw bytes of
// the struct would appear.
std::ostream& operator<<(std::ostream& os, const ProbeCase& c) {
  return os << c.name;
}

// kind: s string, y bytes, i int32, u uint32, l int64, b bool, d double, f float, m message;
// prefixed r (repeated, element by element) or p (repeated packed); M<key><value> a map.
struct Field {
  std::uint32_t number;
  std::string kind;
};

// Tokens are split at white space and then at the colon: "322:Mss" becomes number 322 with kind
// "Mss". The adjoining literals of a row are one string, so each needs its trailing space to keep
// two entries apart.
std::vector<Field> ParseFields(const char* text) {
  std::vector<Field> out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    const auto colon = token.find(':');
    out.push_back(
        {static_cast<std::uint32_t>(std::stoul(token.substr(0, colon))), token.substr(colon + 1)});
  }
  return out;
}

// One value of a scalar kind under `field`: the two inputs fed and the bytes each one is
// written back as.
struct Scalar {
  // Values only, without a tag. Texts carry no length here either, since ProbeOf adds it through
  // Len.
  std::string a, b, aOut, bOut;
  int wireType;
};

// Picks pairs whose written form gives the declared type away. The second value matters most,
// because it is the one a singular field keeps.
Scalar ScalarOf(char kind) {
  switch (kind) {
    // The low 32 bits of kWide are 80000002, which is -2147483646 as an int32. Widening it to
    // int64 before the varint produces the sign extension.
    case 'i':
      return {Varint(5), Varint(kWide), Varint(5),
              Varint(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(kWide)})),
              0};
    // The same 32 bits without a sign: 82 80 80 80 08.
    case 'u':
      return {Varint(5), Varint(kWide), Varint(5), Varint(static_cast<std::uint32_t>(kWide)), 0};
    case 'l':
      return {Varint(5), Varint(kWide), Varint(5), Varint(kWide), 0};
    // The first value is 0 and not 5, because a bool would write 5 back as 1.
    case 'b':
      return {Varint(0), Varint(kWide), Varint(0), Varint(1), 0};
    // 1.5 and -2.25 are exact in binary, so comparing bytes involves no rounding.
    case 'd':
      return {DoubleBytes(1.5), DoubleBytes(-2.25), DoubleBytes(1.5), DoubleBytes(-2.25), 1};
    case 'f':
      return {FloatBytes(1.5f), FloatBytes(-2.25f), FloatBytes(1.5f), FloatBytes(-2.25f), 5};
    default:
      return {"a", "b", "a", "b", 2};  // s, y
  }
}

// Both halves leave the marker out; the test adds it on the proper side of each.
struct Probe {
  std::string input;     // after the marker
  std::string expected;  // before the marker
};

// Messages and maps are handled first, because the scalar path below reads the last letter of the
// kind as an element type and would treat "rm" as a list of texts.
Probe ProbeOf(const Field& f) {
  const std::uint32_t n = f.number;
  const std::string& k = f.kind;
  if (k == "m") {  // a second occurrence merges into the first: one record
    return {Len(n, "") + Len(n, ""), Len(n, "")};
  }
  // Two records must stay two. A singular sub-message would merge them into one, which is how the
  // list label shows.
  if (k == "rm") {
    return {Len(n, "") + Len(n, ""), Len(n, "") + Len(n, "")};
  }
  // A map entry is a sub-message with the key in field 1 and the value in field 2. For 322:Mss the
  // entries k=v and k=w go in, and only 92 14 06 0a 01 6b 12 01 77 comes out.
  if (k[0] == 'M') {  // the same key twice: the later value stays
    const std::string key = k[1] == 's' ? Len(1, "k") : Tag(1, 0) + Varint(5);
    std::string v1, v2;
    switch (k[2]) {
      case 's':
        v1 = Len(2, "v"), v2 = Len(2, "w");
        break;
      case 'i':
        v1 = Tag(2, 0) + Varint(3), v2 = Tag(2, 0) + Varint(4);
        break;
      case 'b':
        v1 = Tag(2, 0) + Varint(0), v2 = Tag(2, 0) + Varint(1);
        break;
      default:
        v1 = Len(2, ""), v2 = Len(2, Len(1, "x"));
        break;
    }
    return {Len(n, key + v1) + Len(n, key + v2), Len(n, key + v2)};
  }
  // No scalar kind starts with r or p, so the first letter alone tells a list from a single value.
  const bool repeated = k[0] == 'r' || k[0] == 'p';
  const Scalar s = ScalarOf(k.back());
  const bool lengthDelimited = k.back() == 's' || k.back() == 'y';
  auto one = [&](const std::string& v) {
    return lengthDelimited ? Len(n, v) : Tag(n, s.wireType) + v;
  };
  // Packed lists are fed element by element too. Parsers accept both forms, so only the output
  // tells which one the field declares.
  const std::string input = one(s.a) + one(s.b);
  if (!repeated)
    return {input, one(s.bOut)};
  // For 324:pi the elements take one and ten bytes, so a single record of length 0b is expected.
  if (k[0] == 'p')
    return {input, Len(n, s.aOut + s.bOut)};
  return {input, one(s.aOut) + one(s.bOut)};
}

// Starts from a new message on each call and reports the parse result through parsed.
std::string Reserialised(const ProbeCase& c, const std::string& input, bool* parsed) {
  std::unique_ptr<MessageLite> m = c.make();
  *parsed = m->ParseFromString(input);
  // A failed parse gives an empty string, which never equals the non-empty input that the test for
  // unknown numbers compares it with.
  return *parsed ? m->SerializeAsString() : std::string();
}

class FieldProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FieldProbe, EveryFieldHasItsNumberTypeAndLabel) {
  const ProbeCase& c = GetParam();
  const std::vector<Field> fields = ParseFields(c.fields);
  ASSERT_EQ(fields.size(), c.fieldCount);
  // Faults are gathered rather than asserted one by one, so a single run lists every wrong field
  // of the message.
  std::vector<std::string> faults;
  for (const Field& f : fields) {
    const Probe p = ProbeOf(f);
    bool parsed = false;
    const std::string out = Reserialised(c, kMarker + p.input, &parsed);
    // An unknown field would be kept behind the marker, in input order, and a known one is written
    // before it. A wrong number or wire type therefore changes the order even when no byte is
    // lost.
    if (!parsed || out != p.expected + kMarker) {
      faults.push_back(std::to_string(f.number) + ":" + f.kind + " gave " +
                       (parsed ? HexBytes(out) : "parse failure"));
    }
    // The empty payloads used for messages would suit a text field as well, so a second probe is
    // needed. The byte 61 reads as a tag for field 12 with wire type 1, and the eight bytes it
    // calls for are not there.
    if (f.kind == "m" || f.kind == "rm") {
      // Not a text: "a" is no valid message encoding, so the parse must fail.
      Reserialised(c, Len(f.number, "a"), &parsed);
      if (parsed)
        faults.push_back(std::to_string(f.number) + ":" + f.kind + " took text as a message");
    }
  }
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_P(FieldProbe, NumbersOutsideTheTableStayUnknown) {
  const ProbeCase& c = GetParam();
  std::set<std::uint32_t> known;
  for (const Field& f : ParseFields(c.fields))
    known.insert(f.number);
  // Covers the gaps and three numbers past the highest: a table holding only field 1 gives 4, so
  // 2, 3 and 4 are tried.
  const std::uint32_t top = known.empty() ? 1 : *known.rbegin() + 3;
  std::vector<std::string> faults;
  for (std::uint32_t n = 1; n <= top; ++n) {
    if (known.count(n))
      continue;
    // One record for each of the wire types 0, 1, 2 and 5, because a field that is known under one
    // type still treats the other types as unknown.
    for (const std::string& value :
         {Tag(n, 0) + Varint(1), Tag(n, 1) + Fixed(0, 8), Len(n, ""), Tag(n, 5) + Fixed(0, 4)}) {
      bool parsed = false;
      const std::string input = kMarker + value;
      // Unknown records keep their input order, so the output must equal the input. A known field
      // would move ahead of the marker or lose its default value.
      if (Reserialised(c, input, &parsed) != input)
        faults.push_back(HexBytes(value));
    }
  }
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// The field tables of the read messages: number and kind of every field.
const ProbeCase kProbeCases[] = {
    {"MeetingProto", &New<pb::MeetingProto>, 315,
     "1:s 2:s 3:s 4:s 5:s 6:i 7:l 8:i 9:l 10:s 11:s 12:l 13:m 14:s 15:l 16:i 17:s 18:s "
     "19:s 20:i 21:i 22:s 23:s 24:s 25:s 26:s 27:i 28:s 29:l 30:rs 31:i 32:l 33:s 34:i "
     "35:s 36:s 37:i 38:s 39:i 40:i 41:s 42:i 43:s 44:s 45:i 46:s 47:i 48:i 49:s 50:s 51:i "
     "52:s 53:i 54:i 55:m 56:m 57:s 58:i 59:l 60:s 61:rm 62:rm 63:rm 64:s 65:rm 66:s 67:s "
     "68:s 69:i 70:s 71:s 72:s 73:rm 74:s 75:i 76:i 77:s 78:l 79:s 80:s 81:rm 82:s 83:m "
     "84:s 85:l 86:m 87:m 88:s 89:s 90:s 91:rm 92:l 93:s 94:m 95:s 97:m 98:i 99:s 100:rm "
     "101:s 102:i 103:s 104:i 105:i 106:s 107:s 108:i 109:i 110:s 111:s 112:m 113:s 114:s "
     "115:rm 116:l 117:s 118:s 119:m 120:m 121:m 122:rm 123:s 124:i 125:m 126:s 129:s "
     "130:rm 132:rm 133:i 134:m 136:m 137:m 140:m 141:m 144:s 145:rs 146:rm 147:s 148:s "
     "150:l 151:m 152:s 153:rm 154:s 156:rm 157:m 159:m 160:m 161:i 162:m 163:b 164:rm "
     "165:l 166:m 169:s 170:m 171:m 172:m 173:i 174:m 175:i 176:l 178:y 179:m 180:m 181:s "
     "182:m 183:m 184:m 185:l 186:i 187:b 188:s 189:l 190:l 191:l 192:s 193:s 194:rm 195:s "
     "196:m 197:rm 198:rm 199:m 200:l 201:l 202:s 205:s 206:m 207:m 208:m 209:m 211:s "
     "212:rm 213:i 214:m 215:s 216:rm 217:s 218:s 219:m 220:rm 221:s 222:m 223:l 224:l "
     "225:l 226:l 227:l 228:l 229:l 230:l 231:l 232:l 233:l 234:s 235:m 236:b 237:l 238:rm "
     "239:m 241:rm 243:rs 244:i 245:i 246:i 247:m 248:rm 249:m 250:rm 251:m 252:m 253:rm "
     "254:m 255:m 256:m 257:s 258:m 259:m 260:s 261:rm 262:s 263:s 264:m 265:m 266:m "
     "267:rm 268:m 269:m 271:m 272:rm 273:rm 274:m 275:rm 276:s 277:rm 278:m 279:s 287:m "
     "288:m 290:m 291:m 292:m 293:rm 294:i 295:i 296:m 297:m 298:m 299:i 300:m 301:m "
     "303:rs 304:s 305:s 306:s 307:rs 308:s 310:m 311:rm 312:rm 313:i 314:i 316:m 317:i "
     "318:m 319:m 320:m 321:m 322:Mss 323:rm 324:pi 325:s 326:l 327:s 328:s 329:i 331:m "
     "332:rm 334:rm 335:m 336:m 337:m 338:m 339:rm 340:rm 341:m 342:m 343:m 344:m 345:rm "
     "346:b 348:m 349:m 350:m"},
    {"Response", &New<pb::Response>, 140,
     "1:i 2:s 3:m 4:m 5:m 6:m 7:s 8:i 9:s 10:s 11:s 12:s 13:s 14:s 15:s 16:m 17:m 18:s "
     "19:m 20:m 21:s 22:s 23:rm 24:rm 25:s 26:s 27:m 28:s 29:m 30:m 31:s 32:s 33:m 34:m "
     "35:s 36:rm 37:s 38:m 39:s 40:s 41:m 42:m 43:m 44:s 45:m 46:l 47:l 48:rm 49:m 50:s "
     "51:l 52:s 53:i 54:rm 55:s 56:s 57:m 58:m 59:rs 60:s 61:rm 62:m 63:rm 64:m 65:m 66:m "
     "67:m 68:m 69:m 70:m 71:m 72:l 74:m 75:rm 76:i 77:m 79:m 81:s 82:m 83:m 84:rm 86:m "
     "87:s 89:rm 90:rm 91:m 92:m 93:m 94:m 95:m 97:m 99:m 100:m 102:m 103:m 104:m 105:m "
     "107:rs 108:m 109:m 110:m 111:m 112:m 114:m 115:m 116:m 117:m 118:m 119:m 121:m 122:m "
     "124:m 125:m 126:m 128:rs 129:m 130:m 131:rm 132:rs 133:rm 134:m 135:s 136:rm 137:rm "
     "138:rs 139:rm 140:rm 141:m 142:m 143:rm 146:m 147:m 148:rm 149:m 150:m 151:rm 152:m "
     "153:m 156:m 158:rm"},
    {"PACInfo", &New<pb::PACInfo>, 1, "1:rm"},
    {"PACMeeting", &New<pb::PACMeeting>, 7, "1:l 2:rm 3:rm 4:s 5:s 6:s 7:s"},
    {"AuthProto", &New<pb::AuthProto>, 4, "1:s 2:s 3:i 4:s"},
    {"AvailableDialinCountry", &New<pb::AvailableDialinCountry>, 5, "1:s 2:rs 3:rs 4:b 5:b"},
    {"MeetingTemplate", &New<pb::MeetingTemplate>, 17,
     "1:s 2:i 3:s 4:l 5:l 6:l 7:l 8:l 9:l 10:l 11:l 12:rm 13:rm 14:rm 15:l 16:rm 17:m"},
    {"UserProfile", &New<pb::UserProfile>, 247,
     "1:s 2:s 3:s 4:s 5:s 6:s 7:i 8:s 9:i 10:i 11:i 12:i 13:l 14:s 15:s 16:s 17:i 18:s "
     "19:s 20:i 21:s 22:s 23:rm 24:s 25:s 26:s 27:s 28:s 29:s 30:i 31:l 32:s 33:s 34:s "
     "35:s 36:rm 37:s 38:s 39:s 40:s 41:s 42:s 43:m 44:s 45:i 46:s 47:l 48:m 49:rm 50:s "
     "51:m 52:rm 53:s 54:s 55:i 56:m 57:m 58:rm 59:l 60:l 61:s 62:s 63:s 64:i 65:s 66:s "
     "67:rm 68:l 69:l 70:l 71:m 72:m 73:m 74:m 75:s 76:l 77:m 78:rm 79:s 80:i 81:m 82:s "
     "83:s 84:i 85:m 86:m 87:i 88:m 90:m 91:b 92:s 93:s 94:m 95:s 96:rm 97:m 98:i 99:i "
     "100:i 101:rm 102:s 103:rm 104:rm 105:rm 106:i 107:rm 108:m 109:s 110:i 111:s 112:s "
     "113:s 114:rs 116:rm 117:m 119:i 120:s 121:rs 122:m 123:s 124:s 125:rm 126:rm 127:i "
     "129:s 130:m 131:m 132:s 133:m 134:m 135:l 138:rm 139:m 140:s 141:m 142:rm 144:m "
     "146:s 147:i 148:rm 149:m 150:s 151:m 152:s 153:s 154:m 155:rm 156:l 157:m 158:m "
     "159:s 160:s 161:i 163:rm 164:m 165:m 166:b 167:s 168:rm 169:rm 170:rm 171:l 172:m "
     "173:s 174:s 175:m 176:m 177:m 178:rm 179:m 180:s 181:rm 182:b 183:s 184:s 185:m "
     "186:m 187:m 188:l 189:l 190:m 191:pl 192:m 193:rm 194:m 195:m 196:rm 197:m 199:m "
     "200:rm 202:m 203:rm 205:m 206:rm 207:s 208:s 211:m 212:m 213:m 214:rs 215:rm 216:m "
     "217:m 218:rm 219:rs 220:rs 221:m 222:m 223:m 224:rm 225:m 226:m 228:rm 229:rm 230:rm "
     "231:s 232:m 233:m 234:rm 235:rm 236:l 237:m 238:rm 239:rm 241:m 242:m 243:m 244:m "
     "245:s 246:rm 247:rm 248:rm 250:m 251:m 252:m 253:m 254:m 255:m 256:m 257:m 258:l "
     "259:m 260:rm 261:m 262:l 263:l 264:i"},
    {"TrackingField", &New<pb::TrackingField>, 5, "1:s 2:b 3:s 4:s 5:s"},
    {"KeyValOption", &New<pb::KeyValOption>, 3, "1:s 2:s 3:i"},
    {"FeaturesControlOptions", &New<pb::FeaturesControlOptions>, 2, "1:s 2:i"},
    {"MeetingQueryPrivilegeSettingItem", &New<pb::MeetingQueryPrivilegeSettingItem>, 7,
     "1:i 2:s 3:i 4:s 5:s 6:s 7:b"},
    {"MeetingSummaryPrivilegeSettingItem", &New<pb::MeetingSummaryPrivilegeSettingItem>, 4,
     "1:i 2:s 3:b 4:rm"},
    {"WaitingRoomUserOption", &New<pb::WaitingRoomUserOption>, 4, "1:s 2:s 3:s 4:b"},
    {"AlternativeHost", &New<pb::AlternativeHost>, 23,
     "1:s 2:s 3:s 4:s 5:s 6:l 7:m 8:b 9:rs 10:b 11:b 12:l 13:m 14:l 15:l 16:rm 17:rm 18:m "
     "19:l 20:l 21:m 22:s 27:m"},
    {"JoinMeetingRegionPolicy", &New<pb::JoinMeetingRegionPolicy>, 2, "1:i 2:rs"},
    {"CountryCodeProto", &New<pb::CountryCodeProto>, 8, "1:s 2:s 3:s 4:s 5:s 6:i 7:s 8:i"},
    {"MeetingSummaryTemplate", &New<pb::MeetingSummaryTemplate>, 1, "1:s"},
    {"GrantCoHostAccess", &New<pb::GrantCoHostAccess>, 8, "1:b 2:b 3:b 4:b 5:b 6:b 7:i 8:s"},
};

// Runs both tests once for each row, so a new row needs no further test code.
INSTANTIATE_TEST_SUITE_P(ReadMessages,
                         FieldProbe,
                         ::testing::ValuesIn(kProbeCases),
                         jvxtest::CaseName());

}  // namespace
