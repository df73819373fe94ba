// The mail add-in's road with a damaged installation: its resource library (koprc.dll) that
// cannot be loaded, or a layout or dialog in it that cannot be built. The user is told once that
// the installation is damaged and should be repaired or reinstalled, in a text that is not taken
// from the damaged library, and no empty window ever opens.

#include <sys/stat.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "MailAddinRoad.h"
#include "jvxtest/Cases.h"

namespace {

namespace fs = std::filesystem;
using e2etest::MailAddinRoad;
using e2etest::Section;

constexpr char kDamagedBox[] =
    "message box \"Tovi Meetings\": Some files of Tovi Meetings for Outlook are damaged or "
    "missing, so it cannot work. Please repair or reinstall Tovi Meetings for Outlook.";

size_t CountOf(const std::string& strOut, const std::string& strText) {
  size_t n = 0;
  for (size_t at = strOut.find(strText); at != std::string::npos;
       at = strOut.find(strText, at + 1)) {
    ++n;
  }
  return n;
}

// The entries of a package, by name, in their order.
std::vector<std::pair<std::string, std::string>> PackageEntries(const fs::path& package) {
  std::vector<std::pair<std::string, std::string>> out;
  unzFile in = unzOpen64(package.c_str());
  if (!in) {
    return out;
  }
  for (int r = unzGoToFirstFile(in); r == UNZ_OK; r = unzGoToNextFile(in)) {
    unz_file_info64 info{};
    char szName[512] = {};
    unzGetCurrentFileInfo64(in, &info, szName, sizeof szName, nullptr, 0, nullptr, 0);
    std::string strBytes(static_cast<size_t>(info.uncompressed_size), '\0');
    unzOpenCurrentFile(in);
    if (!strBytes.empty()) {
      unzReadCurrentFile(in, strBytes.data(), static_cast<unsigned>(strBytes.size()));
    }
    unzCloseCurrentFile(in);
    out.emplace_back(szName, std::move(strBytes));
  }
  unzClose(in);
  return out;
}

// Writes the entries as a package; an entry whose declared size is given is written raw, its
// bytes a deflate stream, its header claiming that many bytes once inflated.
bool WritePackage(const fs::path& package,
                  const std::vector<std::pair<std::string, std::string>>& vecEntries,
                  const std::string& strHugeEntry = std::string()) {
  zipFile out = zipOpen64(package.c_str(), APPEND_STATUS_CREATE);
  if (!out) {
    return false;
  }
  bool bOk = true;
  for (const auto& [strName, strBytes] : vecEntries) {
    zip_fileinfo zi{};
    bOk = bOk &&
          zipOpenNewFileInZip64(out, strName.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) == ZIP_OK &&
          zipWriteInFileInZip(out, strBytes.data(), static_cast<unsigned>(strBytes.size())) ==
              ZIP_OK &&
          zipCloseFileInZip(out) == ZIP_OK;
  }
  if (!strHugeEntry.empty()) {
    // An empty deflate stream (one final fixed block), declared as 1 GB once inflated.
    const std::string strDeflated("\x03\x00", 2);
    zip_fileinfo zi{};
    bOk = bOk &&
          zipOpenNewFileInZip2_64(out, strHugeEntry.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, 1) == ZIP_OK &&
          zipWriteInFileInZip(out, strDeflated.data(), static_cast<unsigned>(strDeflated.size())) ==
              ZIP_OK &&
          zipCloseFileInZipRaw64(out, 1ull << 30, 0) == ZIP_OK;
  }
  return zipClose(out, nullptr) == ZIP_OK && bOk;
}

enum class EDamage { Empty, Cut, Garbage, Fifo, Missing, HugeEntry, TwiceNamed, DotDotName };

struct DamagedPackage {
  const char* name;
  EDamage damage;
};
std::ostream& operator<<(std::ostream& os, const DamagedPackage& c) {
  return os << c.name;
}

class DamagedInstallRoad : public MailAddinRoad {
 protected:
  fs::path Package() const { return prefix() / "Program Files" / "Tovi" / "x64" / "koprc.dll"; }

  void Damage(EDamage damage) {
    const fs::path package = Package();
    const auto entries = PackageEntries(package);
    ASSERT_FALSE(entries.empty());
    const uintmax_t nSize = fs::file_size(package);
    switch (damage) {
      case EDamage::Empty:
        fs::resize_file(package, 0);
        break;
      case EDamage::Cut:
        fs::resize_file(package, nSize / 2);
        break;
      case EDamage::Garbage: {
        std::string strBytes(8192, '\0');
        for (size_t i = 0; i < strBytes.size(); ++i) {
          strBytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        }
        std::ofstream(package, std::ios::binary | std::ios::trunc) << strBytes;
        break;
      }
      case EDamage::Fifo:
        fs::remove(package);
        ASSERT_EQ(0, mkfifo(package.c_str(), 0600));
        break;
      case EDamage::Missing:
        fs::remove(package);
        break;
      case EDamage::HugeEntry:
        fs::remove(package);
        ASSERT_TRUE(WritePackage(package, entries, "XML/699"));
        break;
      case EDamage::TwiceNamed: {
        auto twice = entries;
        twice.push_back(entries.front());
        fs::remove(package);
        ASSERT_TRUE(WritePackage(package, twice));
        break;
      }
      case EDamage::DotDotName: {
        auto outside = entries;
        outside.emplace_back("../XML/699", "<Window/>");
        fs::remove(package);
        ASSERT_TRUE(WritePackage(package, outside));
        break;
      }
    }
  }

  // The package with one entry's bytes replaced.
  void ReplaceEntry(const std::string& strName, const std::string& strBytes) {
    auto entries = PackageEntries(Package());
    bool bFound = false;
    for (auto& [strEntry, strOld] : entries) {
      if (strEntry == strName) {
        strOld = strBytes;
        bFound = true;
      }
    }
    ASSERT_TRUE(bFound) << strName;
    fs::remove(Package());
    ASSERT_TRUE(WritePackage(Package(), entries));
  }
};

class DamagedPackageRoad : public DamagedInstallRoad,
                           public ::testing::WithParamInterface<DamagedPackage> {};

// A library that cannot be loaded: the add-in has no ribbon, and the user learns why at its
// start, once.
TEST_P(DamagedPackageRoad, TheUserIsToldOnceThatTheInstallationIsDamaged) {
  Damage(GetParam().damage);
  ASSERT_FALSE(HasFailure());
  const std::string strOut = Road({"picture explorer", "echo == end"});
  EXPECT_EQ(1u, CountOf(strOut, kDamagedBox)) << strOut;
  EXPECT_EQ(std::string::npos, strOut.find("could not reach")) << strOut;
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         DamagedPackageRoad,
                         ::testing::Values(DamagedPackage{"empty", EDamage::Empty},
                                           DamagedPackage{"cut", EDamage::Cut},
                                           DamagedPackage{"garbage", EDamage::Garbage},
                                           DamagedPackage{"fifo", EDamage::Fifo},
                                           DamagedPackage{"missing", EDamage::Missing},
                                           DamagedPackage{"gigabyteEntry", EDamage::HugeEntry},
                                           DamagedPackage{"twiceNamedEntry", EDamage::TwiceNamed},
                                           DamagedPackage{"dotDotEntry", EDamage::DotDotName}),
                         jvxtest::CaseName());

// The settings window's layout nested far too deep to be built: no window opens, empty or
// otherwise; the user is told that the installation is damaged.
TEST_F(DamagedInstallRoad, ASettingsLayoutThatCannotBeBuiltOpensNoWindow) {
  const std::string strRoad = ScheduleInWindow();
  ASSERT_FALSE(e2etest::NamedValue(Section(strRoad, "scheduled"), "mapi_toviMeetingKey").empty())
      << strRoad;
  e2etest::EndClientsStartedFrom(m_install.strProgram);
  std::string strDeep;
  constexpr int kDepth = 300000;
  for (int i = 0; i < kDepth; ++i) {
    strDeep += "<VerticalLayout>";
  }
  for (int i = 0; i < kDepth; ++i) {
    strDeep += "</VerticalLayout>";
  }
  ReplaceEntry("XML/601",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><Window>" + strDeep + "</Window>");
  ASSERT_FALSE(HasFailure());
  const std::string strOut =
      Road({"open 1", "echo == settings", "click inspector 1 tvAptCmdSetting", "echo == end",
            "close 1 discard"});
  EXPECT_EQ(1u, CountOf(Section(strOut, "settings"), kDamagedBox)) << strOut;
  EXPECT_EQ(std::string::npos, strOut.find("CDuiSettingWnd")) << strOut;
}

// The wait dialog's template garbage: the user is told that the installation is damaged, not
// that the meeting client cannot be reached.
TEST_F(DamagedInstallRoad, AWaitDialogThatCannotBeReadIsADamagedInstallation) {
  ReplaceEntry("DIALOG/300", std::string("\x01\xff garbage <<<", 14));
  ASSERT_FALSE(HasFailure());
  const std::string strOut = Road({
      "new meeting \"Design review\"",
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "open 1",
      "echo == scheduling",
      "click inspector 1 tvAptCmdAdd",
      "echo == end",
      "close 1 discard",
  });
  EXPECT_EQ(1u, CountOf(Section(strOut, "scheduling"), kDamagedBox)) << strOut;
  EXPECT_EQ(std::string::npos, strOut.find("could not reach")) << strOut;
}

}  // namespace
