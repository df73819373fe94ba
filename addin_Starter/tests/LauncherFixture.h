#pragma once
// A prefix as the add-in leaves it for the launcher: the connector's class registered with a
// module whose version says 5.17.10, the update folder, packages signed by the maker through the
// prefix's test CA, and helpers to read the simulators' transcripts.

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>
#include <windows.h>

#include "ToviWindowsUtil.h"
#include "UpdateSource.h"
#include "common/ProductIds.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"

namespace launchertest {

namespace fs = std::filesystem;

inline std::string Narrow(const WString& s) {
  return jvxwin::Utf16ToUtf8(std::u16string_view(s.c_str(), s.GetLength()));
}

inline void WriteFile(const fs::path& path, const std::string& strText) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << strText;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The JSON lines of a transcript in run/.
inline std::vector<Json::Value> Transcript(const std::string& strName) {
  std::vector<Json::Value> lines;
  std::ifstream in(jvxwin::PrefixPath("run") + "/" + strName);
  std::string line;
  while (std::getline(in, line)) {
    Json::Value v;
    std::istringstream is(line);
    Json::CharReaderBuilder b;
    std::string errs;
    if (Json::parseFromStream(b, is, &v, &errs)) {
      lines.push_back(v);
    }
  }
  return lines;
}

// Waits (bounded) for a transcript of another process to hold a line.
inline std::vector<Json::Value> WaitForTranscript(const std::string& strName) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<Json::Value> lines;
  while ((lines = Transcript(strName)).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lines;
}

// The recorded argument vector of a simulator's transcript line.
inline std::vector<std::string> Args(const Json::Value& line) {
  std::vector<std::string> v;
  for (const Json::Value& a : line["args"]) {
    v.push_back(a.asString());
  }
  return v;
}

// The Lync plug-in registered with a module whose sidecar carries the version.
inline void RegisterLyncPlugin(const fs::path& prefix, const std::string& strVersion) {
  const fs::path module = prefix / "Lync" / "ToviLync.dll";
  WriteFile(module, "module");
  WriteFile(module.string() + ".version", strVersion + "\n");
  const std::u16string strKey =
      std::u16string(u"SOFTWARE\\Microsoft\\Communicator\\SessionManager\\Apps\\{") +
      TOVI_LYNC_PLUGIN_APP_ID + u"}";
  const std::u16string strPath = jvxwin::Utf8ToUtf16(module.string());
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, strKey.c_str(), u"ApplicationInstallPath", REG_SZ,
                            strPath.c_str(),
                            static_cast<DWORD>((strPath.size() + 1) * sizeof(char16_t))));
}

// The launcher reads the Program Files folders once a process: a test on a desktop of its own
// reads them from its desktop and leaves its folders to no later test.
struct ProgramFoldersGuard {
  ProgramFoldersGuard() { tovi_windows_util::ForgetProgramFoldersForTesting(); }
  ~ProgramFoldersGuard() { tovi_windows_util::ForgetProgramFoldersForTesting(); }
  ProgramFoldersGuard(const ProgramFoldersGuard&) = delete;
  ProgramFoldersGuard& operator=(const ProgramFoldersGuard&) = delete;
};

class LauncherPrefixTest : public jvxtest::PrefixTest {
 protected:
  ProgramFoldersGuard m_programFolders;
  void SetUp() override {
    m_ca.emplace(jvxtest::CTestCa::Create("DigiCert Test Root"));
    m_maker = m_ca->Issue("Tovi Communications, Inc.");
    RegisterAddin("5.17.10.0");
    m_folder = fs::path(jvxwin::NativePath(std::u16string_view(
        GetOutlookPluginUpdateFolder().c_str(), GetOutlookPluginUpdateFolder().GetLength())));
  }

  // The connector's class with a module whose sidecar carries the version.
  void RegisterAddin(const std::string& strVersion) {
    const fs::path module = prefix() / "Program Files" / "Tovi" / "calBridge64.dll";
    WriteFile(module, "module");
    WriteFile(module.string() + ".version", strVersion + "\n");
    const std::u16string strKey =
        std::u16string(u"CLSID\\{") + TOVI_OUTLOOK_CONNECTOR_CLSID + u"}\\InprocServer32";
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &hKey, nullptr));
    const std::u16string strPath = jvxwin::Utf8ToUtf16(module.string());
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(strPath.c_str()),
                       static_cast<DWORD>((strPath.size() + 1) * sizeof(char16_t))));
    RegCloseKey(hKey);
  }

  void WriteVersionJson(const std::string& strJson) {
    WriteFile(m_folder / "version.json", strJson);
  }
  // A package of its own bytes, signed by the maker unless told otherwise.
  fs::path AddPackage(const std::string& strName, bool bSign = true) {
    const fs::path path = m_folder / strName;
    WriteFile(path, "package " + strName);
    if (bSign) {
      EXPECT_TRUE(jvxtest::CTestCa::SignFile(path, m_maker));
    }
    return path;
  }
  bool Has(const std::string& strName) const { return fs::exists(m_folder / strName); }
  const fs::path& Folder() const { return m_folder; }

  std::optional<jvxtest::CTestCa> m_ca;
  jvxtest::CTestIdentity m_maker{nullptr};
  fs::path m_folder;
};

}  // namespace launchertest
