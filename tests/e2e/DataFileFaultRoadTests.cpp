// The mail add-in's road when a file it reads from the user's plug-in folder is not a file
// another program left there but something that never ends or never answers: a pipe, a link to a
// device, a folder, a file past the readers' bound, or a link out of the desktop. The road ends as
// with a missing or unreadable file, nothing outside the desktop is written, and the next start
// with a good file works.

#include <sys/stat.h>
#include <win/folders.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "MailAddinRoad.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace {

namespace fs = std::filesystem;
using e2etest::MailAddinRoad;

// The readers' bound on a data file of the plug-in folder (common's kMaxDataFileBytes).
constexpr size_t kDataFileBound = 4u * 1024u * 1024u;

enum class EBadKind { Fifo, LinkToDevZero, Folder, PastBound, LinkOutside };

struct DataFile {
  const char* szTag;
  const char* szFile;  // in the plug-in folder
  const char* szGood;  // a good content of it, for the next start
};
constexpr DataFile kDataFiles[] = {
    {"UserSetting", "userSetting.json", "{\"pac\":\"\",\"profile\":\"\"}\n"},
    {"DefaultSetting", "defaultSetting.json", "{\"addJoinUrlToLocation\":true}\n"},
    {"AlternateHosts", "alternateHosts.json", "[]\n"},
    {"Ex2Smtp", "ex2smtp.json", "{}\n"},
};
constexpr std::pair<EBadKind, const char*> kBadKinds[] = {
    {EBadKind::Fifo, "Fifo"},
    {EBadKind::LinkToDevZero, "LinkToDevZero"},
    {EBadKind::Folder, "Folder"},
    {EBadKind::PastBound, "PastBound"},
    {EBadKind::LinkOutside, "LinkOutside"},
};

struct BadDataFile {
  std::string name;
  const char* szFile;
  const char* szGood;
  EBadKind kind;
};
std::ostream& operator<<(std::ostream& os, const BadDataFile& c) {
  return os << c.name;
}

class DataFileFaultRoad : public MailAddinRoad, public ::testing::WithParamInterface<BadDataFile> {
 protected:
  static fs::path PluginFolder() {
    const fs::path folder =
        fs::path(jvxwin::KnownFolderPath(FOLDERID_RoamingAppData)) / "Tovi Plugin";
    fs::create_directories(folder);
    return folder;
  }

  // Puts the bad thing in the file's place; the file outside the desktop a link names, if any.
  void PlaceBad(const fs::path& file, EBadKind kind, const fs::path& outside) {
    switch (kind) {
      case EBadKind::Fifo:
        ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
        break;
      case EBadKind::LinkToDevZero:
        fs::create_symlink("/dev/zero", file);
        break;
      case EBadKind::Folder:
        fs::create_directory(file);
        break;
      case EBadKind::PastBound: {
        // Good JSON in the first bytes: a reader that reads past the bound takes it.
        std::string bytes = std::string("{\"") + "pad" + "\":\"";
        bytes.resize(kDataFileBound - 1, 'a');
        bytes += "\"}";
        ASSERT_EQ(kDataFileBound + 1, bytes.size());
        std::ofstream(file, std::ios::binary) << bytes;
        break;
      }
      case EBadKind::LinkOutside:
        fs::create_symlink(outside, file);
        break;
    }
  }

  // A meeting made from the window of the mail client's item strId (its next new item) in a
  // start of its own; the road ends and the client has one meeting more.
  void ScheduleAndExpectMeeting(const std::string& strId) {
    const size_t nBefore = StoredMeetings().size();
    const std::string& n = strId;
    const std::string strOut =
        Road({"new meeting \"Design review " + n + "\"", "set " + n + " start \"2030-03-05 10:00\"",
              "set " + n + " end \"2030-03-05 11:00\"",
              "recipient " + n + " \"Bea <bea@example.com>\" required", "open " + n,
              "click inspector " + n + " tvAptCmdAdd", "close " + n + " save"});
    EXPECT_EQ(nBefore + 1, StoredMeetings().size()) << "start " << n << "\n" << strOut;
  }
};

TEST_P(DataFileFaultRoad, TheRoadEndsAsWithAnUnreadableFileAndTheNextStartWorks) {
  const BadDataFile& c = GetParam();
  jvxtest::TempDir elsewhere;
  const fs::path outside = elsewhere.path() / "someone-elses.json";
  const std::string strOutside = "{\"kept\":\"as it was\"}\n";
  std::ofstream(outside, std::ios::binary) << strOutside;
  ::chmod(outside.c_str(), 0644);

  const fs::path file = PluginFolder() / c.szFile;
  PlaceBad(file, c.kind, outside);
  ASSERT_FALSE(HasFailure());
  ScheduleAndExpectMeeting("1");

  // Nothing outside the desktop was written or replaced.
  std::ifstream in(outside, std::ios::binary);
  EXPECT_EQ(strOutside, std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(outside)));

  // The next start, with a good file in the place, works.
  std::error_code ec;
  fs::remove_all(file, ec);
  std::ofstream(file, std::ios::binary) << c.szGood;
  ScheduleAndExpectMeeting("2");
}

// Every file x every kind of bad thing.
std::vector<BadDataFile> BadDataFiles() {
  std::vector<BadDataFile> out;
  for (const DataFile& f : kDataFiles) {
    for (const auto& [kind, szKind] : kBadKinds) {
      out.push_back({std::string(f.szTag) + szKind, f.szFile, f.szGood, kind});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryFile,
                         DataFileFaultRoad,
                         ::testing::ValuesIn(BadDataFiles()),
                         jvxtest::CaseName());

}  // namespace
