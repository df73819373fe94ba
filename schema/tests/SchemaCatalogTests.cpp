// Every generated class, walked through its default instance.

#include <webapp_main.pb.h>
#include <webapp_profile.pb.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pb = ::com::vandrel::webapp::proto;

namespace {

// Walks a list of the generated classes and checks their counts, names and default instances.
// Catalog() builds the list once from an included table of macro calls, and the first two tests
// loop over it, treating map entries apart because they have no type name and are never zero bytes
// long. The remaining tests name a few classes directly.
struct CatalogEntry {
  std::string_view unit;
  std::string_view className;
  // Not owned: it points at the shared default instance, which must not be changed or deleted.
  const ::google::protobuf::MessageLite* defaultInstance;
  bool isMapEntry;
};

const std::vector<CatalogEntry>& Catalog() {
// The arguments serve twice, quoted as text for the names and unquoted to reach the class, so a
// misspelt class in the list fails to compile.
#define SCHEMA_MESSAGE(unit, cls) {#unit, #cls, &pb::cls::default_instance(), false},
#define SCHEMA_MAP_ENTRY(unit, cls) {#unit, #cls, pb::cls::internal_default_instance(), true},
  static const std::vector<CatalogEntry> entries = {
#include <schema_catalog.inc>
  };
#undef SCHEMA_MESSAGE
#undef SCHEMA_MAP_ENTRY
  return entries;
}

// "ClientMarketingDialog_CallToAction_DialogButton" for
// "com.vandrel.webapp.proto.ClientMarketingDialog.CallToAction.DialogButton".
std::string ClassNameOf(const std::string& typeName) {
  // The name must start with the package prefix, which is cut by length and not compared; the
  // caller asserts it first.
  std::string s = typeName.substr(std::string_view("com.vandrel.webapp.proto.").size());
  for (char& c : s) {
    if (c == '.')
      c = '_';
  }
  return s;
}

}  // namespace

TEST(SchemaCatalog, EachUnitHasItsMessagesAndMapEntries) {
  std::size_t profileMessages = 0, mainMessages = 0, profileMaps = 0, mainMaps = 0;
  for (const CatalogEntry& e : Catalog()) {
    // Any unit other than webapp_profile counts as the main one.
    const bool profile = e.unit == "webapp_profile";
    if (e.isMapEntry) {
      ++(profile ? profileMaps : mainMaps);
    } else {
      ++(profile ? profileMessages : mainMessages);
    }
  }
  // Fixed totals make an added or removed message show up here, even when the included list
  // changes along with it.
  EXPECT_EQ(profileMessages, 159u);
  EXPECT_EQ(mainMessages, 327u);
  EXPECT_EQ(profileMaps, 2u);
  EXPECT_EQ(mainMaps, 5u);
}

TEST(SchemaCatalog, DefaultInstancesAreEmptyAndNamedInThePackage) {
  std::set<std::string> names;
  for (const CatalogEntry& e : Catalog()) {
    SCOPED_TRACE(std::string(e.className));
    ASSERT_NE(e.defaultInstance, nullptr);
    const std::string typeName = e.defaultInstance->GetTypeName();
    if (e.isMapEntry) {
      // An entry always writes its key and its value, even when both are empty.
      EXPECT_EQ(typeName, "");
      // Two one-byte tags, each followed by one zero byte for an empty key or value.
      EXPECT_EQ(e.defaultInstance->ByteSizeLong(), 4u);
      continue;
    }
    EXPECT_TRUE(e.defaultInstance->IsInitialized());
    EXPECT_EQ(e.defaultInstance->ByteSizeLong(), 0u);
    EXPECT_TRUE(e.defaultInstance->SerializeAsString().empty());
    // rfind from position 0 can match only at the start, which makes this a prefix test. It
    // asserts because ClassNameOf depends on it.
    ASSERT_EQ(typeName.rfind("com.vandrel.webapp.proto.", 0), 0u) << typeName;
    EXPECT_EQ(ClassNameOf(typeName), e.className);
    EXPECT_TRUE(names.insert(typeName).second) << "twice: " << typeName;
    // New() gives a fresh empty message of the same type, never the default instance itself.
    std::unique_ptr<::google::protobuf::MessageLite> fresh(e.defaultInstance->New());
    EXPECT_NE(fresh.get(), e.defaultInstance);
    EXPECT_EQ(fresh->GetTypeName(), typeName);
  }
}

TEST(SchemaCatalog, TypeNamesOfReadAndNestedMessages) {
  EXPECT_EQ(pb::UserProfile::default_instance().GetTypeName(),
            "com.vandrel.webapp.proto.UserProfile");
  EXPECT_EQ(pb::MeetingProto::default_instance().GetTypeName(),
            "com.vandrel.webapp.proto.MeetingProto");
  EXPECT_EQ(pb::ClientMarketingDialog_CallToAction_DialogButton::default_instance().GetTypeName(),
            "com.vandrel.webapp.proto.ClientMarketingDialog.CallToAction.DialogButton");
}

// Reading an absent sub-message neither creates it nor marks it present; the getter returns a
// reference to the one default object, hence the comparison of addresses.
TEST(SchemaCatalog, AbsentSubMessageReadsTheSharedDefaultInstance) {
  pb::MeetingProto meeting;
  EXPECT_FALSE(meeting.has_auth());
  EXPECT_EQ(&meeting.auth(), &pb::AuthProto::default_instance());
  EXPECT_FALSE(meeting.auth().has_authtype());
  pb::Response response;
  EXPECT_EQ(&response.pacinfo(), &pb::PACInfo::default_instance());
}
