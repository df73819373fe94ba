/*
 * These tests drive the registry API against hives kept as JSON files in a "registry" folder under
 * the test's prefix. The fixture's helpers create keys, write and read texts and list subkeys, and
 * the tests check the results through the API and, in places, in the files themselves. The early
 * tests cover the behaviour callers expect of Windows: types, sizes, name case, 32-bit and 64-bit
 * views, merged classes, access rights and error codes. The later ones cover durability, with
 * separate writer processes running at once or being killed, and with hive files that are damaged,
 * replaced or left half written. Those tests set up the files first and then open a key, since it
 * is the open that makes the hive load.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/prefix.h"
#include "win/utf.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const BYTE* Bytes(const void* p) {
  return static_cast<const BYTE*>(p);
}

class Registry : public jvxtest::PrefixTest {
 protected:
  HKEY Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    // A helper that returns a value cannot use ASSERT, so a failed creation is recorded with
    // EXPECT and the caller gets the null handle set here. Tests that depend on the key check it
    // themselves or fail at their next call.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  void SetSz(HKEY key, const char16_t* name, std::u16string text, DWORD type = REG_SZ) {
    // The size is in bytes and counts the terminator: u"written" has 7 units, so (7 + 1) * 2 = 16
    // bytes are stored. A failing ASSERT leaves only this helper, not the test that called it. A
    // null or empty name addresses the key's default value.
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, Bytes(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
  }
  std::u16string GetSz(HKEY key, const char16_t* name) {
    char16_t buf[256] = {};
    // The size goes in as bytes, 512 here, not as a count of characters. A longer text would fail
    // with ERROR_MORE_DATA and come back as the marker below, like a value that does not exist.
    DWORD size = sizeof buf;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
        ERROR_SUCCESS) {
      // A marker instead of an empty string, so that a missing value and one that holds an empty
      // text give different results in a comparison.
      return u"<missing>";
    }
    return buf;
  }
  std::vector<std::u16string> SubkeyNames(HKEY key) {
    std::vector<std::u16string> out;
    // Enumeration has no count to go by: the index rises until the call stops succeeding. Only
    // ERROR_NO_MORE_ITEMS is a proper end; another code is recorded as a failure, and the names
    // found so far are still returned.
    for (DWORD i = 0;; ++i) {
      char16_t name[256];
      // Set anew in each round, because the call overwrites it with the length of the name it
      // returned. Without the reset, a short name would leave too little room for a longer one
      // after it. 256 units hold the longest key name of 255 and its terminator.
      DWORD len = 256;
      const LSTATUS rc = RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) {
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
        break;
      }
      out.emplace_back(name, len);
    }
    return out;
  }
};

// The writers allocate heavily; lighter sanitizer bookkeeping (no allocation stacks, no
// quarantine) keeps the stress runs short without turning the checks off.
pid_t Spawn(const std::vector<std::string>& args) {
  // These pointers borrow the strings in args, which must outlive the spawn call. The const_cast
  // is there because posix_spawn takes char* const[]; it does not change the texts.
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // An inherited ASAN_OPTIONS is left out, so that the child's environment holds just the one
    // added below. With two entries of the same name, it would depend on the lookup which of them
    // counts.
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) {
      env.emplace_back(*e);
    }
  }
  env.emplace_back(
      "ASAN_OPTIONS=malloc_context_size=0:quarantine_size_mb=0:max_malloc_fill_size=0");
  // The pointers are gathered only once env is complete. A later emplace_back could move the
  // strings, and short ones keep their characters inside the string object, so earlier pointers
  // would dangle.
  std::vector<char*> envp;
  for (std::string& e : env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a usable path to the
  // program. If the spawn fails, the callers recognise it by a pid that is not above 0.
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  return pid;
}

// Waits for the child and reaps it. A child ended by a signal has no exit code and gives -1, so a
// caller that expects 0 fails for a crash just as for an error exit.
int WaitExit(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(Registry, EveryTypeRoundTripsWithWindowsSizes) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Jvx\\Types");
  const std::u16string sz = u"h\u00e9llo";
  const char16_t multi[] = u"one\0two\0";  // two strings and the closing empty one
  const DWORD dw = 0xDEADBEEF;
  const QWORD qw = 0x0123456789ABCDEFull;
  // Zero bytes at the start and the end show that the length comes from the size passed in and not
  // from a terminator.
  const BYTE bin[] = {0, 1, 2, 0xFF, 0};
  SetSz(key, u"sz", sz);
  SetSz(key, u"expand", u"%APPDATA%\\x", REG_EXPAND_SZ);
  ASSERT_EQ(RegSetValueExW(key, u"multi", 0, REG_MULTI_SZ, Bytes(multi), sizeof multi),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"dw", 0, REG_DWORD, Bytes(&dw), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"qw", 0, REG_QWORD, Bytes(&qw), 8), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  // No data and size 0: the value has to come back with zero bytes, not with a terminator added
  // for it.
  ASSERT_EQ(RegSetValueExW(key, u"empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);

  struct Expect {
    const char16_t* name;
    DWORD type;
    std::string bytes;
  };
  // The expected sizes include the terminators. "héllo" is 5 units and a terminator, 6 * 2 = 12
  // bytes; the expandable text is 11 units and one, 24 bytes; the multi-string is 3 + 1 + 3 + 1 +
  // 1 = 9 units, 18 bytes.
  const Expect cases[] = {
      {u"sz", REG_SZ, std::string(reinterpret_cast<const char*>(sz.c_str()), 12)},
      {u"expand", REG_EXPAND_SZ, std::string(reinterpret_cast<const char*>(u"%APPDATA%\\x"), 24)},
      {u"multi", REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(multi), 18)},
      {u"dw", REG_DWORD, std::string(reinterpret_cast<const char*>(&dw), 4)},
      {u"qw", REG_QWORD, std::string(reinterpret_cast<const char*>(&qw), 8)},
      {u"bin", REG_BINARY, std::string(reinterpret_cast<const char*>(bin), 5)},
      {u"empty", REG_SZ, std::string()},
  };
  // Read back from this process and after the hive file was re-read from disk (as another
  // process sees it): touch the file so that the cached tree is dropped.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Expect& c : cases) {
      SCOPED_TRACE(jvxwin::Utf16ToUtf8(c.name));
      DWORD type = 0;
      DWORD size = 0;
      // Without a buffer the call succeeds and reports just type and size; that size then
      // dimensions the buffer for the second call.
      ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, c.bytes.size());
      std::string got(size, '\0');
      ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(got.data()),
                                 &size),
                ERROR_SUCCESS);
      EXPECT_EQ(jvxtest::HexBytes(got), jvxtest::HexBytes(c.bytes));
    }
    const fs::path hive = prefix() / "registry";
    for (const auto& e : fs::directory_iterator(hive)) {
      // Matches the hive files alone. A name ending in ".json.good" or ".json.new" has another
      // extension, so neither good copies nor the files made in this loop are picked up.
      if (e.path().extension() == ".json") {
        const std::string text = jvxtest::ReadFileBytes(e.path());
        // Same contents under a new file, moved over the old one in one step, so the hive is at no
        // moment missing or half written. The key handle stays open across the exchange and has to
        // work on the reloaded tree in the second pass.
        jvxtest::WriteFileBytes(e.path().string() + ".new", text);
        fs::rename(e.path().string() + ".new", e.path());
      }
    }
  }

  // Too small a buffer: ERROR_MORE_DATA and the size needed.
  BYTE small[4];
  DWORD size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, u"sz", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  // A missing name is reported as such even when only the size is asked for.
  EXPECT_EQ(RegQueryValueExW(key, u"nothing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(Registry, HiveFileIsReadableJson) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Jvx");
  SetSz(key, u"Greeting", u"hello");
  RegCloseKey(key);
  bool found = false;
  for (const auto& e : fs::directory_iterator(prefix() / "registry")) {
    // The prefix selects the user's hive without fixing the rest of its name; the extension check
    // keeps a good copy from counting as the hive.
    if (e.path().filename().string().rfind("HKCU-", 0) == 0 && e.path().extension() == ".json") {
      const std::string text = jvxtest::ReadFileBytes(e.path());
      // The value is stored as its type name, a colon and the text, without the terminator that
      // SetSz counted in. The match includes the spacing after the name, so a change of the JSON
      // layout breaks this test.
      EXPECT_NE(text.find("\"Greeting\": \"REG_SZ:hello\""), std::string::npos) << text;
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// Reading a prefix that has no registry folder finds nothing there; the first write makes the
// folder, and so does a write after the folder was removed.
TEST_F(Registry, AWriteMakesTheRegistryFolderAReadFindsItMissing) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    SCOPED_TRACE(root == HKEY_CURRENT_USER ? "user hive" : "machine hive");
    // The second round starts after the folder has been written to and removed, so a tree still
    // remembered from the first round would show up as a key that is found. Each round writes its
    // own value name.
    for (const char16_t* szName : {u"First", u"Second"}) {
      fs::remove_all(prefix() / "registry");
      HKEY key = nullptr;
      EXPECT_EQ(RegOpenKeyExW(root, u"Software\\Jvx\\Fresh", 0, KEY_READ, &key),
                ERROR_FILE_NOT_FOUND);
      DWORD dwValue = 0;
      DWORD cb = sizeof dwValue;
      // RegGetValueW opens the subkey by itself, so this checks a second way of reading that must
      // report a missing key and not a missing folder.
      EXPECT_EQ(RegGetValueW(root, u"Software\\Jvx\\Fresh", u"Count", RRF_RT_REG_DWORD, nullptr,
                             &dwValue, &cb),
                ERROR_FILE_NOT_FOUND);
      key = Create(root, u"Software\\Jvx\\Fresh");
      ASSERT_NE(key, nullptr);
      SetSz(key, szName, u"written");
      RegCloseKey(key);
      EXPECT_TRUE(fs::is_directory(prefix() / "registry"));
      // Read through a handle opened anew, so the value must have reached the hive and not just
      // the handle that wrote it.
      ASSERT_EQ(RegOpenKeyExW(root, u"Software\\Jvx\\Fresh", 0, KEY_READ, &key), ERROR_SUCCESS);
      EXPECT_EQ(GetSz(key, szName), u"written");
      RegCloseKey(key);
    }
  }
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirCase) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\MyVendor\\MyApp");
  SetSz(key, u"DisplayName", u"first");
  SetSz(key, u"DISPLAYNAME", u"second");  // the same value
  RegCloseKey(key);

  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\myvendor\\MYAPP", 0, KEY_READ, &again),
            ERROR_SUCCESS);
  EXPECT_EQ(GetSz(again, u"displayname"), u"second");
  char16_t name[64];
  DWORD len = 64;
  // The second write used other capitals, yet the name keeps the spelling of the first one and
  // only its data changed. Index 1 then has nothing, which shows that no second value was made.
  ASSERT_EQ(RegEnumValueW(again, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, len), u"DisplayName");
  len = 64;
  EXPECT_EQ(RegEnumValueW(again, 1, name, &len, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(again);

  HKEY vendor = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\MYVENDOR", 0, KEY_READ, &vendor),
            ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(vendor), std::vector<std::u16string>{u"MyApp"});
  // A name buffer that cannot hold the name and its terminator.
  len = 5;
  // "MyApp" has 5 letters and needs 6 units with its terminator, so a length of 5 is one short.
  EXPECT_EQ(RegEnumKeyExW(vendor, 0, name, &len, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  RegCloseKey(vendor);
}

TEST_F(Registry, ThirtyTwoBitViewOfSoftwareIsRedirected) {
  HKEY key32 =
      Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\App", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  SetSz(key32, u"Where", u"32");
  RegCloseKey(key32);

  HKEY probe = nullptr;
  // The key was made in the 32-bit view only, so the 64-bit view must not find it at the same
  // path.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\App", 0,
                          KEY_READ | KEY_WOW64_64KEY, &probe),
            ERROR_FILE_NOT_FOUND);
  // A process sees the view of its own bitness by default.
  const LONG rcDefault =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\App", 0, KEY_READ, &probe);
  EXPECT_EQ(rcDefault, sizeof(void*) == 4 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  if (rcDefault == ERROR_SUCCESS) {
    RegCloseKey(probe);
  }
  // Naming WOW6432Node in the path reaches the 32-bit storage from the default view of either
  // bitness.
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Vendor\\App", 0, KEY_READ, &probe),
      ERROR_SUCCESS);
  EXPECT_EQ(GetSz(probe, u"Where"), u"32");
  RegCloseKey(probe);

  HKEY key64 =
      Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\App", KEY_ALL_ACCESS | KEY_WOW64_64KEY);
  // From here on the same path holds a different text in each view, so the reads below show which
  // view they were served from.
  SetSz(key64, u"Where", u"64");
  RegCloseKey(key64);
  // A handle opened on Software in the 32-bit view carries the view to its subkeys.
  HKEY soft32 = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ | KEY_WOW64_32KEY, &soft32),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(soft32, u"Vendor\\App", 0, KEY_READ, &probe), ERROR_SUCCESS);
  EXPECT_EQ(GetSz(probe, u"Where"), u"32");
  RegCloseKey(probe);
  RegCloseKey(soft32);

  DWORD size = 0;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\App", u"Where", RRF_RT_REG_SZ,
                         nullptr, nullptr, &size),
            ERROR_SUCCESS);
  // Both texts have two characters, so the size is (2 + 1) * 2 = 6 bytes whichever view the
  // process defaults to.
  EXPECT_EQ(size, 6u);
  // RegGetValueW takes the view from RRF_SUBKEY flags, not from the KEY_WOW64 rights used for
  // opening. With neither flag, the view follows the bitness of the process.
  for (const auto& [dwView, strWhere] :
       {std::pair<DWORD, std::u16string>{RRF_SUBKEY_WOW6464KEY, u"64"},
        {RRF_SUBKEY_WOW6432KEY, u"32"},
        {0, sizeof(void*) == 4 ? u"32" : u"64"}}) {
    char16_t szWhere[8] = {};
    // The call overwrites the size with what it stored, so each round has to state the whole
    // buffer again.
    size = sizeof szWhere;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\App", u"Where",
                           RRF_RT_REG_SZ | dwView, nullptr, szWhere, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(szWhere), strWhere) << dwView;
  }
  // The current user's Software is shared by both views.
  HKEY user32 = Create(HKEY_CURRENT_USER, u"Software\\Vendor", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  RegCloseKey(user32);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vendor", 0, KEY_READ, &probe),
            ERROR_SUCCESS);
  RegCloseKey(probe);
}

// A 32-bit process's machine Software and class registrations live in WOW6432Node unless it asks
// for the 64-bit view; a 64-bit one's are the 64-bit view unless it asks for the 32-bit one.
TEST_F(Registry, TheDefaultViewFollowsTheProcesssBitness) {
  const bool b32 = sizeof(void*) == 4;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\Default");
  RegCloseKey(key);
  // Neither hive has this class yet, so the key made through the merged root goes to the machine's
  // classes, which is where the cases below look for it.
  key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000AB}");
  RegCloseKey(key);
  const struct {
    HKEY hRoot;
    const char16_t* szPath;
    bool bThere;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Vendor\\Default", b32},
      {HKEY_LOCAL_MACHINE,
       u"Software\\WOW6432Node\\Classes\\CLSID\\{00000000-0000-0000-0000-0000000000AB}", b32},
      {HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{00000000-0000-0000-0000-0000000000AB}",
       !b32},
  };
  for (const auto& c : cases) {
    HKEY probe = nullptr;
    // The 64-bit view is asked for in every case, so the paths are taken as written and
    // WOW6432Node has to be spelled out to reach the 32-bit storage. The probe thus does not
    // depend on the default that is being tested.
    const LONG rc = RegOpenKeyExW(c.hRoot, c.szPath, 0, KEY_READ | KEY_WOW64_64KEY, &probe);
    EXPECT_EQ(rc, c.bThere ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND) << jvxwin::Utf16ToUtf8(c.szPath);
    if (rc == ERROR_SUCCESS) {
      RegCloseKey(probe);
    }
  }
  // Each process finds its own writes again in its default view, and only there.
  for (const REGSAM other :
       {static_cast<REGSAM>(KEY_WOW64_32KEY), static_cast<REGSAM>(KEY_WOW64_64KEY)}) {
    HKEY probe = nullptr;
    // True when the view asked for is the process's own. In a 64-bit process b32 is false: for the
    // 32-bit flag, true == false gives false, and for the 64-bit flag, false == false gives true.
    const bool bOwnView = (other == KEY_WOW64_32KEY) == b32;
    const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\Default", 0,
                                  KEY_READ | other, &probe);
    EXPECT_EQ(rc, bOwnView ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (rc == ERROR_SUCCESS) {
      RegCloseKey(probe);
    }
  }
}

TEST_F(Registry, ClassesRootMergesUserOverMachine) {
  HKEY machine = Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.jvx");
  // An empty name here and a null one for the user's key below both mean the default value, so the
  // two writes compete for the same value in the merged view.
  SetSz(machine, u"", u"machine.doc");
  SetSz(machine, u"Content Type", u"text/plain");
  RegCloseKey(machine);
  HKEY machineOnly = Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\machine.doc");
  RegCloseKey(machineOnly);
  HKEY user = Create(HKEY_CURRENT_USER, u"Software\\Classes\\.JVX");
  SetSz(user, nullptr, u"user.doc");
  RegCloseKey(user);

  HKEY merged = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".jvx", 0, KEY_READ, &merged), ERROR_SUCCESS);
  EXPECT_EQ(GetSz(merged, nullptr), u"user.doc");
  EXPECT_EQ(GetSz(merged, u"Content Type"), u"text/plain");  // only the machine has it
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(merged, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The default value exists in both hives but counts once; "Content Type" is the second.
  EXPECT_EQ(values, 2u);
  RegCloseKey(merged);

  HKEY root = nullptr;
  // A null path opens the root itself, which makes the merged list of classes available for
  // enumeration.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &root), ERROR_SUCCESS);
  // .jvx and .JVX are one key in the merged list, shown with the user's spelling. The comparison
  // also fixes the order of the names.
  EXPECT_EQ(SubkeyNames(root), (std::vector<std::u16string>{u".JVX", u"machine.doc"}));
  RegCloseKey(root);

  // Removing the user's value uncovers the machine's.
  HKEY userKey = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\.jvx", 0, KEY_ALL_ACCESS, &userKey),
      ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(userKey, u""), ERROR_SUCCESS);
  RegCloseKey(userKey);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".jvx", 0, KEY_READ, &merged), ERROR_SUCCESS);
  EXPECT_EQ(GetSz(merged, u""), u"machine.doc");
  RegCloseKey(merged);

  // A write through the merged view to a key that only the user has stays with the user.
  HKEY sub = Create(HKEY_CLASSES_ROOT, u".jvx\\UserSide");
  RegCloseKey(sub);
  HKEY probe = nullptr;
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\.jvx\\UserSide", 0, KEY_READ, &probe),
      ERROR_SUCCESS);
  RegCloseKey(probe);
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.jvx\\UserSide", 0, KEY_READ, &probe),
      ERROR_FILE_NOT_FOUND);
}

// RegGetValueW hands an expandable text out expanded, as a REG_SZ; REG_EXPAND_SZ may be asked
// for only together with RRF_NOEXPAND, which gives the text as stored.
TEST_F(Registry, ExpandableTextsByTheTypesAskedFor) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Jvx\\Expand");
  const std::u16string raw = u"%APPDATA%\\x";
  SetSz(key, u"expand", raw, REG_EXPAND_SZ);
  char16_t expanded[1024] = {};
  ASSERT_GT(ExpandEnvironmentStringsW(raw.c_str(), expanded, 1024), 0u);
  // If APPDATA were not defined, the text would stay as it is and the cases below could not tell
  // an expanded result from a raw one.
  ASSERT_NE(std::u16string(expanded), raw);
  // Where a case expects an error, its type and text are mere fillers and are not compared. The
  // last case fails because without expansion the value keeps its stored type, REG_EXPAND_SZ,
  // which a request for REG_SZ alone does not admit.
  const struct {
    const char* name;
    DWORD flags;
    LSTATUS rc;
    DWORD type;
    std::u16string text;
  } kCases[] = {
      {"sz", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, expanded},
      {"any", RRF_RT_ANY, ERROR_SUCCESS, REG_SZ, expanded},
      {"sz_and_expand", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, u""},
      {"expand", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, u""},
      {"expand_noexpand", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ, raw},
      {"sz_noexpand", RRF_RT_REG_SZ | RRF_NOEXPAND, ERROR_UNSUPPORTED_TYPE, 0, u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    char16_t buf[1024] = {};
    DWORD size = sizeof buf;
    DWORD type = 0;
    // With a null subkey the value is read from the key handle itself.
    EXPECT_EQ(RegGetValueW(key, nullptr, u"expand", c.flags, &type, buf, &size), c.rc);
    if (c.rc == ERROR_SUCCESS) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(std::u16string(buf), c.text);
    }
  }
  RegCloseKey(key);
}

TEST_F(Registry, ErrorsAreTheWindowsOnes) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // A failed open must leave no handle behind that a caller might go on to use or close.
  EXPECT_EQ(key, nullptr);
  // Creating Child also creates App above it, which gives the deletion tests a key that has a
  // subkey.
  HKEY app = Create(HKEY_CURRENT_USER, u"Software\\Jvx\\App\\Child");
  RegCloseKey(app);

  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Jvx\\App", 0, KEY_READ, &readOnly),
            ERROR_SUCCESS);
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(readOnly, u"x", 0, REG_DWORD, Bytes(&one), 4), ERROR_ACCESS_DENIED);
  // There is no value "x", yet the answer is a denial: the rights given at the open are checked
  // before the value is looked up.
  EXPECT_EQ(RegDeleteValueW(readOnly, u"x"), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);

  // Only a key without subkeys can be deleted; the tree deletion removes everything.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Jvx\\App"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Jvx\\Nothing"), ERROR_FILE_NOT_FOUND);
  // Opened before the tree is deleted, to show what a handle does once its key is gone.
  HKEY held = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Jvx\\App\\Child", 0, KEY_ALL_ACCESS, &held),
      ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Jvx\\App"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Jvx\\App", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // The handle itself is still valid, so the error names the deleted key. It still has to be
  // closed, and only the second close finds the handle invalid.
  EXPECT_EQ(RegSetValueExW(held, u"x", 0, REG_DWORD, Bytes(&one), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(held), ERROR_INVALID_HANDLE);

  DWORD type = 0;
  DWORD size = 4;
  DWORD out = 0;
  HKEY typed = Create(HKEY_CURRENT_USER, u"Software\\Jvx");
  SetSz(typed, u"text", u"12");
  // The text "12" is not converted to a number: the stored type has to be among those asked for.
  EXPECT_EQ(RegGetValueW(typed, nullptr, u"text", RRF_RT_REG_DWORD, &type, &out, &size),
            ERROR_UNSUPPORTED_TYPE);
  RegCloseKey(typed);
}

TEST_F(Registry, MachineHiveIsWritableByAdministratorsOnly) {
  // With this setting at 3, opening the machine hive for writing is refused while the user's hive
  // stays writable; with 2 it is allowed. The test changes it back and forth within one process,
  // so a change must take effect at the next call.
  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 3));
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Jvx", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  const DWORD one = 1;
  // RegSetKeyValueW creates the missing key on its way, so one call covers both a new key and a
  // new value.
  EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Jvx", u"v", REG_DWORD, &one, 4),
            ERROR_SUCCESS);

  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 2));
  // The key has to exist before the setting goes back to 3; otherwise the open for writing below
  // could fail because the key is missing and would prove nothing about rights.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Jvx", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 3));
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Jvx", 0, KEY_WRITE, &key),
            ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Jvx", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  // Each write rewrites the whole hive, so the work grows with the square of the count; a few
  // hundred writes each still interleave the two writers many times over.
  constexpr int kWrites = 300;
  // Both writers are started before either is waited for, so that they run at the same time.
  const pid_t a = Spawn({JVXWIN_REG_WRITER, "a", std::to_string(kWrites)});
  const pid_t b = Spawn({JVXWIN_REG_WRITER, "b", std::to_string(kWrites)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitExit(a), 0);
  EXPECT_EQ(WaitExit(b), 0);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\JvxTest", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  for (const char* tag : {"a", "b"}) {
    // The writers use separate names, a-0 to a-299 and b-0 to b-299, each holding its own number.
    // If one writer had saved a tree read before the other's last write, one of these 600 values
    // would be missing.
    for (int i = 0; i < kWrites; ++i) {
      const std::u16string name = jvxwin::Utf8ToUtf16(std::string(tag) + "-" + std::to_string(i));
      DWORD value = 0;
      DWORD size = 4;
      ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
          << tag << "-" << i;
      EXPECT_EQ(value, static_cast<DWORD>(i));
    }
  }
  RegCloseKey(key);
}

TEST_F(Registry, KilledWriterLeavesAReadableHive) {
  const pid_t writer = Spawn({JVXWIN_REG_WRITER, "k", "0"});
  ASSERT_GT(writer, 0);
  // Let it write for a while, then kill it in the middle of whatever it is doing.
  HKEY key = nullptr;
  // Polls until at least 50 values are there, at most 500 times with pauses of 10 ms, so for about
  // 5 seconds plus the time of the calls. If the writer is slower than that, the count check
  // further down fails.
  for (int i = 0; i < 500; ++i) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\JvxTest", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
      DWORD values = 0;
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr);
      RegCloseKey(key);
      if (values >= 50) {
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  int status = 0;
  // After this the writer is gone for certain, so the hive no longer changes while it is examined.
  // The status must show a death by signal; a writer that had finished by itself would not have
  // been interrupted.
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status));

  // Captured from here on, so that what is compared with the empty text below is the output of
  // loading the hive after the kill.
  testing::internal::CaptureStderr();
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\JvxTest", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_GE(values, 50u);
  // The values are numbered without a gap: what the hive holds is a complete prefix of the work.
  for (DWORD i = 0; i < values; ++i) {
    const std::u16string name = jvxwin::Utf8ToUtf16("k-" + std::to_string(i));
    DWORD value = 0;
    DWORD size = 4;
    ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, i);
  }
  RegCloseKey(key);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A kill must not even lead to a recovery: no file may have been set aside as corrupt.
  for (const auto& e : fs::directory_iterator(prefix() / "registry")) {
    EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
  }
}

// What is no file stands in the hive's place: it is never waited on nor read whole, but set
// aside as a damaged hive, and the hive starts afresh.
TEST_F(Registry, APipeOrADeviceInTheHivesPlaceIsSetAsideAndTheHiveStartsAfresh) {
  for (const char* szKind : {"fifo", "device"}) {
    SCOPED_TRACE(szKind);
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Jvx");
    SetSz(key, u"v", u"before");
    RegCloseKey(key);
    const fs::path hive = prefix() / "registry" / "HKLM.json";
    ASSERT_TRUE(fs::remove(hive));
    // Without the good copy there is nothing to restore from, so the hive has to start empty. It
    // may be absent, hence no assertion on the result.
    fs::remove(prefix() / "registry" / "HKLM.json.good");
    if (std::string(szKind) == "fifo") {
      // Opening a pipe for reading normally blocks until someone writes to it, and nobody does
      // here. A load that opened it that way would hang the test.
      ASSERT_EQ(0, ::mkfifo(hive.c_str(), 0600));
    } else {
      // Reading /dev/zero never reaches an end, so a load that reads until the end of the file
      // would not return.
      fs::create_symlink("/dev/zero", hive);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Jvx", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("HKLM.json is damaged"), std::string::npos) << err;
    // After the failed open the place may be empty or hold a regular file again. symlink_status
    // looks at the link itself, so a link left in place counts as still existing.
    EXPECT_TRUE(fs::is_regular_file(hive) || !fs::exists(fs::symlink_status(hive)));
    key = Create(HKEY_LOCAL_MACHINE, u"Software\\Jvx");
    SetSz(key, u"v", u"after");
    EXPECT_EQ(GetSz(key, u"v"), u"after");
    RegCloseKey(key);
    // is_regular_file on the path would follow a link; asking with symlink_status makes sure that
    // the write put a real file there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hive)));
    // Clears away what was set aside, so that the second kind starts without leftovers of the
    // first.
    for (const auto& e : fs::directory_iterator(prefix() / "registry")) {
      if (e.path().filename().string().rfind("HKLM.json.corrupt-", 0) == 0) {
        fs::remove(e.path());
      }
    }
  }
}

TEST_F(Registry, CorruptHiveWithoutAGoodCopyIsSetAsideAndReadsEmpty) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Jvx");
  SetSz(key, u"v", u"before");
  RegCloseKey(key);
  const fs::path hive = prefix() / "registry" / "HKLM.json";
  ASSERT_TRUE(fs::exists(hive));
  // The assertion also shows that an ordinary write leaves a good copy beside the hive. It must
  // go, or the open would restore from it.
  ASSERT_TRUE(fs::remove(prefix() / "registry" / "HKLM.json.good"));
  jvxtest::WriteFileBytes(hive, "{\"format\": \"jvxwin-hive-1\", \"root\": {\"name\": ");

  testing::internal::CaptureStderr();
  // Opened twice on purpose: the first open finds the damage and sets the file aside, and the
  // second must neither report it again nor set anything aside again.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Jvx", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Jvx", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HKLM.json"), std::string::npos) << err;
  // The first and the last occurrence of the word are at the same place when it appears once.
  EXPECT_EQ(err.find("damaged"), err.rfind("damaged")) << "reported once: " << err;

  int aside = 0;
  for (const auto& e : fs::directory_iterator(prefix() / "registry")) {
    if (e.path().filename().string().rfind("HKLM.json.corrupt-", 0) == 0) {
      ++aside;
      // The file set aside still holds the damaged text, so its contents remain available for a
      // look.
      EXPECT_NE(jvxtest::ReadFileBytes(e.path()).find("jvxwin-hive-1"), std::string::npos);
    }
  }
  EXPECT_EQ(aside, 1);
  // The hive works again from empty.
  key = Create(HKEY_LOCAL_MACHINE, u"Software\\Jvx");
  SetSz(key, u"v", u"after");
  EXPECT_EQ(GetSz(key, u"v"), u"after");
  RegCloseKey(key);
}

// One bad byte in the hive: the last good copy beside it is loaded, and the stand-in says so.
TEST_F(Registry, DamagedHiveLoadsItsLastGoodCopy) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Jvx");
  SetSz(key, u"first", u"one");
  SetSz(key, u"last", u"two");
  RegCloseKey(key);
  const fs::path hive = prefix() / "registry" / "HKCU-root.json";
  const fs::path good = prefix() / "registry" / "HKCU-root.json.good";
  ASSERT_TRUE(fs::exists(good));
  std::string bytes = jvxtest::ReadFileBytes(hive);
  const size_t at = bytes.find("\"format\"");
  ASSERT_NE(at, std::string::npos);
  // Replaces the opening quote of "format" with a control character. That is not valid JSON
  // between tokens, so the whole file fails to parse although one byte differs.
  bytes[at] = '\x01';
  jvxtest::WriteFileBytes(hive, bytes);

  testing::internal::CaptureStderr();
  // Opened for writing as well, because the same handle is used at the end to write to the
  // restored hive.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Jvx", 0, KEY_READ | KEY_WRITE, &key),
            ERROR_SUCCESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetSz(key, u"first"), u"one");
  // The value written last is there too, so the good copy is as recent as the last completed write
  // and not one write behind.
  EXPECT_EQ(GetSz(key, u"last"), u"two");
  EXPECT_NE(err.find("HKCU-root.json is damaged"), std::string::npos) << err;
  EXPECT_NE(err.find("last good copy"), std::string::npos) << err;
  // The hive file holds the good contents again, and the damaged one is kept aside.
  EXPECT_EQ(jvxtest::ReadFileBytes(hive), jvxtest::ReadFileBytes(good));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(prefix() / "registry")) {
    if (e.path().filename().string().rfind("HKCU-root.json.corrupt-", 0) == 0) {
      ++aside;
      // The damaged file is kept byte for byte, the changed byte included.
      EXPECT_EQ(jvxtest::ReadFileBytes(e.path()), bytes);
    }
  }
  EXPECT_EQ(aside, 1);
  SetSz(key, u"after", u"three");
  EXPECT_EQ(GetSz(key, u"after"), u"three");
  RegCloseKey(key);
}

// A damaged good copy is not taken for the hive's contents.
TEST_F(Registry, DamagedHiveAndDamagedGoodCopyStartEmpty) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Jvx");
  SetSz(key, u"v", u"one");
  RegCloseKey(key);
  const fs::path hive = prefix() / "registry" / "HKCU-root.json";
  const fs::path good = prefix() / "registry" / "HKCU-root.json.good";
  // Both files are cut off in the middle of the JSON, the copy even earlier than the hive. The
  // copy has to be parsed before it is accepted; its mere presence is not enough.
  jvxtest::WriteFileBytes(hive, "{\"format\": \"jvxwin-hive-1\", \"root\": ");
  jvxtest::WriteFileBytes(good, "{\"format\": \"jvxwin-hive-1\"");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Jvx", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no good copy"), std::string::npos) << err;
  EXPECT_NE(err.find("starting empty"), std::string::npos) << err;
}

// A writer killed before its rename left its temporary file; the next start removes it.
TEST_F(Registry, AStartRemovesTheTemporaryFileOfAKilledWrite) {
  // Nothing has been written in this prefix yet, so the folder for the planted files must be made
  // by hand.
  fs::create_directories(prefix() / "registry");
  const fs::path stale = prefix() / "registry" / "HKCU-root.json.tmp-Xk3Q9z";
  // The good copy is written through a temporary file of its own, so both name patterns have to be
  // recognised in the cleaning up.
  const fs::path staleCopy = prefix() / "registry" / "HKCU-root.json.good.tmp-Xk3Q9z";
  jvxtest::WriteFileBytes(stale, "{\"format\": \"jvxwin-hive-1\", \"ro");
  jvxtest::WriteFileBytes(staleCopy, "{\"format\": \"jvxwin-hive-1\", \"ro");
  HKEY key = nullptr;
  // A read is enough: nothing is written.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Jvx", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleCopy));
}
