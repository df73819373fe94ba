/*
 * Builds filled-in protobuf messages and converts messages to bytes and base64 text. ToBase64
 * chains SerializeBytes and Base64Encode, while Base64Decode goes the other way and calls
 * Base64Encode again to check its own result. The sample builders return a new message by value on
 * each call and share no mutable state, so a change made by one test does not reach another.
 * Several values recur as literals in the texts and across the samples, and these have to be
 * changed together.
 */
#include <schema/SchemaSamples.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <openssl/evp.h>

#include <vector>

namespace jvxtest::schema {

std::string Base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 1 byte gives 4, 4 bytes give 8, none
  // gives 0. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Padded base64 comes in groups of four characters. A length of zero passes this test.
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  // Counts at most two trailing '=', as a final group holds at least one byte. For "TQ==" pad is
  // 2: three bytes are decoded, two are cut off and "M" remains.
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') {
    ++pad;
  }
  std::string out(3 * (text.size() / 4), '\0');
  // EVP_DecodeBlock rejects characters outside the alphabet but counts padding as zero bytes.
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  // A negative n signals a decoding error. The second test keeps the unsigned subtraction below
  // from wrapping round.
  if (n < 0 || static_cast<size_t>(n) < pad) {
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(n) - pad);
  // Encoding again accepts just the one spelling each value has: "TR==" also decodes to "M", but
  // "M" encodes to "TQ==", so it is refused. This also catches whitespace at the ends, which
  // EVP_DecodeBlock trims.
  if (Base64Encode(out) != text) {
    return std::nullopt;  // stray '=' inside, or non-zero padding bits
  }
  return out;
}

// The inner scope matters: the coded stream flushes and hands back unused buffer space when
// destroyed, so the string has its final length only after the block. The coded stream is declared
// last so that it goes first.
std::string SerializeBytes(const ::google::protobuf::MessageLite& message) {
  std::string bytes;
  {
    ::google::protobuf::io::StringOutputStream stream(&bytes);
    ::google::protobuf::io::CodedOutputStream coded(&stream);
    // Must be set before serialising. It sorts map entries by key, which makes equal samples give
    // equal text.
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return bytes;
}

std::string ToBase64(const ::google::protobuf::MessageLite& message) {
  return Base64Encode(SerializeBytes(message));
}

namespace {

// Appends in place; the list owns the new element. Serves both the meeting and the profile, which
// use the same element type.
void AddTrackingField(::google::protobuf::RepeatedPtrField<pb::TrackingField>* list,
                      const char* id,
                      bool required,
                      const char* field,
                      const char* value,
                      const char* mtValue) {
  pb::TrackingField* f = list->Add();
  f->set_id(id);
  f->set_required(required);
  f->set_trackfield(field);
  f->set_trackvalue(value);
  f->set_mtvalue(mtValue);
}

// The one number fills both the dialled and the displayed field, so the samples never show the two
// differing.
pb::CountryCodeProto DialIn(const char* id,
                            const char* name,
                            const char* code,
                            const char* number) {
  pb::CountryCodeProto c;
  c.set_id(id);
  c.set_name(name);
  c.set_code(code);
  c.set_number(number);
  c.set_displaynumber(number);
  return c;
}

}  // namespace

pb::MeetingProto SampleMeeting() {
  using V = SampleMeetingValues;
  pb::MeetingProto m;
  m.set_id("mt_5Jd0qY3sPz");
  m.set_hostid(V::kHostId);
  m.set_hostname("Dana Whitfield");
  m.set_topic(V::kTopic);
  m.set_password(V::kPassword);
  // 09:00 UTC is 10:00 in Berlin in January, which is the time the invitation text below states.
  m.set_starttime(V::kStartTimeMs);
  m.set_duration(V::kDurationMinutes);
  m.set_meetingkey(V::kMeetingKey);
  m.set_recurrence(0);
  m.set_timezone("Europe/Berlin");
  m.set_hostemail(V::kHostEmail);
  m.set_joinurl(V::kJoinUrl);
  // Topic, meeting key, passcode and link are repeated here as literals, the key also in grouped
  // form. A change to SampleMeetingValues has to be carried over by hand, here and in the HTML
  // text.
  m.set_inviteemail(
      "Dana Whitfield is inviting you to a scheduled meeting.\r\n\r\n"
      "Topic: Quarterly planning: roadmap review\r\n"
      "Time: Jan 5, 2026 10:00 AM Berlin\r\n\r\n"
      "Join the meeting\r\nhttps://meet.example.com/j/9384756123?pwd=Rt7x9Q\r\n\r\n"
      "Meeting ID: 938 4756 123\r\nPasscode: Rt7x9Q\r\n");
  m.set_invitehtmlemail(
      "<p>Dana Whitfield is inviting you to a scheduled meeting.</p>"
      "<p><a href=\"https://meet.example.com/j/9384756123?pwd=Rt7x9Q\">Join the meeting</a></p>"
      "<p>Meeting ID: 938 4756 123<br>Passcode: Rt7x9Q</p>");
  // Bits 27 and 3 together: 134217728 + 8 = 134217736.
  m.set_number29(int64_t{1} << 27 | int64_t{1} << 3);
  m.set_number78(int64_t{1} << 12);
  m.set_usepmi(0);
  m.set_jbhpriortime(V::kJoinBeforeHostMinutes);
  m.set_selectedtspaccount("");
  m.set_sipurl("9384756123@sip.example.com");
  m.set_channelid("");
  m.set_meetingunifyid("un_7c1f0e4b9a");
  m.add_additionaldcregions("EU");
  m.add_additionaldcregions("US");

  // The mutable accessors create the sub-message inside m and return a pointer that m owns, so
  // nothing has to be attached or freed afterwards.
  pb::AuthProto* auth = m.mutable_auth();
  auth->set_authid("au_1");
  auth->set_authname("Signed-in users of example.com");
  auth->set_authtype(1);
  auth->set_authdomain("example.com");

  pb::AvailableDialinCountry* dial = m.mutable_availabledialincountry();
  dial->set_hash("b3c9e1");
  dial->add_countries("US");
  dial->add_countries("DE");
  dial->add_countries("FR");
  // The selection is a subset in a different order from the countries above, so a reader cannot
  // pair the two lists by index.
  dial->add_selectedcountries("DE");
  dial->add_selectedcountries("US");
  // An explicit false is still present on the wire, as 20 00.
  dial->set_includedtollfree(false);

  pb::MeetingTemplate* tpl = m.mutable_meetingtemplate();
  tpl->set_templateid("tpl_3");
  tpl->set_templatetype(1);
  tpl->set_templatename("Team sync");
  tpl->mutable_grantcohostaccess()->set_flag1(true);

  AddTrackingField(m.mutable_trackingfields(), "tf_1", true, "Cost centre", "R&D-42", "1");
  AddTrackingField(m.mutable_trackingfields(), "tf_2", false, "Project", "Atlas", "0");

  pb::AlternativeHost* alt = m.add_alternatehosts();
  alt->set_id("ah_9");
  alt->set_email("lee.okafor@example.com");
  alt->set_firstname("Lee");
  alt->set_lastname("Okafor");

  pb::JoinMeetingRegionPolicy* region = m.mutable_joinmeetingregionpolicy();
  region->set_regiontype(2);
  region->add_regioncodes("DE");
  region->add_regioncodes("AT");

  pb::WaitingRoomUserOption* waiting = m.mutable_waitingroomuseroption();
  waiting->set_id("wr_everyone");
  waiting->set_label("Everyone");
  waiting->set_flag4(true);

  // The profile sample names the same template id in its default-template option.
  m.mutable_meetingsummarytemplate()->set_id("mst_default");

  // Carried but read by nobody: they must survive a parse and a copy untouched.
  m.set_pingserver("ping.example.com:443");
  // The field is packed, so 1 and 300 share one record: a2 14 03 01 ac 02.
  m.add_number324(1);
  m.add_number324(300);
  (*m.mutable_inmeetingdisclaimerparams())["recording"] = "on";
  return m;
}

pb::Response SamplePacResponse() {
  pb::Response r;
  pb::PACInfo* pac = r.mutable_pacinfo();

  pb::PACMeeting* first = pac->add_accounts();
  // The code is repeated inside the invitation texts and the location of this account.
  first->set_dialincode(81234567);
  *first->add_dialinnumbers2() = DialIn("US", "United States", "+1", "+1 415 555 0100");
  *first->add_dialinnumbers2() = DialIn("DE", "Germany", "+49", "+49 30 5550 1000");
  *first->add_dialinnumbers3() = DialIn("US", "United States", "+1", "+1 800 555 0199");
  first->set_invitationemail("Join by phone: +1 415 555 0100, conference 81234567#");
  first->set_invitationhtmlemail("<p>Join by phone: +1 415 555 0100, conference 81234567#</p>");
  first->set_dedicateddailinnumber("");
  first->set_location("Phone conference 81234567");

  // Complements the first account: no entry in the second number list, a filled dedicated number
  // and an empty location, so readers meet both the empty and the filled form.
  pb::PACMeeting* second = pac->add_accounts();
  second->set_dialincode(55501234);
  *second->add_dialinnumbers2() = DialIn("GB", "United Kingdom", "+44", "+44 20 7946 0000");
  second->set_invitationemail("Dial +44 20 7946 0000, then 55501234#");
  second->set_invitationhtmlemail("<p>Dial +44 20 7946 0000, then 55501234#</p>");
  second->set_dedicateddailinnumber("+44 20 7946 0999");
  second->set_location("");
  return r;
}

pb::UserProfile SampleProfile() {
  pb::UserProfile p;
  // Same literal as SampleMeetingValues::kHostId, which makes this user the host of the sample
  // meeting; keep the two equal.
  p.set_id("h8Kq2LmZTx6vN0aB");
  p.set_name("Dana Whitfield");
  p.set_email(SampleMeetingValues::kHostEmail);
  p.set_firstname("Dana");
  p.set_lastname("Whitfield");
  p.set_value10(2);
  p.set_value11(0);
  p.set_value12(0);
  p.set_vanityurl("https://meet.example.com/my/dana.whitfield");
  p.set_value30(0);
  // The 64-bit operand is needed because bit 33 lies outside a 32-bit int. The value is 16 +
  // 8589934592 = 8589934608.
  p.set_useroption(int64_t{1} << 4 | int64_t{1} << 33);
  p.set_useroption2(0);
  p.set_useroption3(int64_t{1} << 1);
  p.set_useroption4(0);
  p.set_useroption5(0);
  p.set_useroption6(0);
  p.set_useroption7(int64_t{1} << 20);
  p.set_useroption8(0);
  p.set_useroption9(0);
  p.set_useroption10(0);
  // Same id and name as the meeting's first tracking field, but with an empty value.
  AddTrackingField(p.mutable_trackingfields(), "tf_1", true, "Cost centre", "", "1");
  pb::KeyValOption* kv = p.add_keyvaloption67();
  kv->set_key("passcode_min_length");
  kv->set_val("6");
  // Only the local pointer is reused; the earlier entry already belongs to p, and this one goes
  // into a different list.
  kv = p.add_keyvaloption218();
  kv->set_key("meeting_summary_default_template");
  kv->set_val("mst_default");
  // Code and label are joined by a colon; the codes match the two additional regions of the sample
  // meeting.
  p.add_uncheckedcustomdc("EU:Europe");
  p.add_uncheckedcustomdc("US:United States");
  pb::FeaturesControlOptions* feature = p.add_featurescontroloptions();
  feature->set_name("enable_meeting_summary");
  feature->set_value2(1);
  pb::MeetingQueryPrivilegeSettingItem* query = p.add_meetingqueryprivilegesettings();
  query->set_value1(3);
  query->set_words("Who can ask questions about the meeting");
  query->set_value3(1);
  query->set_flag7(true);
  pb::MeetingSummaryPrivilegeSettingItem* summary = p.add_meetingsummaryprivilegesettings();
  summary->set_value1(5);
  summary->set_words("Share the summary with all participants");
  summary->set_flag3(false);
  // The profile holds a list of these options, the meeting a single one; the entry matches the
  // meeting's by id.
  pb::WaitingRoomUserOption* waiting = p.add_waitingroomuseroption();
  waiting->set_id("wr_everyone");
  waiting->set_label("Everyone");
  waiting->set_flag4(true);
  return p;
}

}  // namespace jvxtest::schema
