// The loader's notifications, disabled entries, the module list and the window station.

#include <win/module.h>
#include <win/prefix.h>
#include <win/process.h>
#include <win/utf.h>
#include <win/winsta.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comlib/TestComInterfaces.h"
#include "jvxtest/TempDir.h"

namespace {

const char kNotifiedServer[] = JVX_TEST_BINARY_DIR "/comtest/comTest64.dll";

// What one notification said. The names are copied, so an event can be examined after the callback
// has returned and the module is gone.
struct LoadEvent {
  ULONG nReason;
  std::u16string strFull;
  std::u16string strBase;
  PVOID pBase;
  ULONG nSize;
  LONG nAttachSeen;  // the module's attach count as the callback saw it (-1: not asked)
};

// Handed to the callback as its context pointer, so it must outlive the registration. The callback
// reads the flag at each call, which lets a test change it between loads.
struct NotifySink {
  std::vector<LoadEvent> vecEvents;
  bool bDisable = false;
};

// Turns a notification into a stored event and, for the test server, looks into the module while
// it is still being loaded. The name lengths are in bytes and are halved to get characters:
// "comTest64.dll" has 26 bytes and 13 characters.
void WINAPI RecordLoad(ULONG nReason, PCLDR_DLL_NOTIFICATION_DATA pData, PVOID pContext) {
  auto* sink = static_cast<NotifySink*>(pContext);
  // The data is a union whose loaded and unloaded forms have the same layout, so this view serves
  // for both reasons.
  const LDR_DLL_LOADED_NOTIFICATION_DATA& d = pData->Loaded;
  LoadEvent e{nReason,
              std::u16string(d.FullDllName->Buffer, d.FullDllName->Length / 2),
              std::u16string(d.BaseDllName->Buffer, d.BaseDllName->Length / 2),
              d.DllBase,
              d.SizeOfImage,
              -1};
  // The module is only called into while it loads; for an unload the count stays at -1.
  if (nReason == LDR_DLL_NOTIFICATION_REASON_LOADED && e.strBase == u"comTest64.dll") {
    auto pfn = JvxProcAddress<PFN_TESTCOMATTACHCOUNT>(static_cast<HMODULE>(d.DllBase),
                                                      "TestComAttachCount");
    // -2 stands for a missing export, so that it cannot pass for the count of 0 that a test
    // expects.
    e.nAttachSeen = pfn ? pfn() : -2;
    if (sink->bDisable) {
      EXPECT_TRUE(jvxwin::DisableModuleEntryPoint(static_cast<HMODULE>(d.DllBase)));
    }
  }
  sink->vecEvents.push_back(e);
}

// The two entry points as a product finds them: by name in "ntdll.dll".
struct NtdllNotifications {
  // Both lookups run when the object is made. A name that is not found leaves a null pointer,
  // which the first test checks for.
  PFN_LdrRegisterDllNotification pfnRegister =
      JvxProcAddress<PFN_LdrRegisterDllNotification>(GetModuleHandleW(u"ntdll.dll"),
                                                     "LdrRegisterDllNotification");
  PFN_LdrUnregisterDllNotification pfnUnregister =
      JvxProcAddress<PFN_LdrUnregisterDllNotification>(GetModuleHandleW(u"ntdll.dll"),
                                                       "LdrUnregisterDllNotification");
};

// Picks the events of one module, loads and unloads alike, because a load may bring other
// libraries whose events are not of interest. The result is a copy, so it has to be fetched again
// after further events.
std::vector<LoadEvent> EventsOf(const NotifySink& sink, const char16_t* szBase) {
  std::vector<LoadEvent> v;
  for (const LoadEvent& e : sink.vecEvents) {
    if (e.strBase == szBase) {
      v.push_back(e);
    }
  }
  return v;
}

TEST(LoaderNotification, ACallbackSeesANewModuleBeforeItsDllMain) {
  NtdllNotifications nt;
  ASSERT_NE(nullptr, nt.pfnRegister);
  ASSERT_NE(nullptr, nt.pfnUnregister);
  NotifySink sink;
  PVOID pCookie = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, nt.pfnRegister(0, &RecordLoad, &sink, &pCookie));
  const std::u16string strServer = jvxwin::Utf8ToUtf16(kNotifiedServer);
  HMODULE h = LoadLibraryW(strServer.c_str());
  ASSERT_NE(nullptr, h) << GetLastError();
  // The second load only adds a reference, so two FreeLibrary calls are needed before the module
  // goes.
  HMODULE hAgain = LoadLibraryW(strServer.c_str());  // present already: no notification
  ASSERT_EQ(h, hAgain);
  std::vector<LoadEvent> events = EventsOf(sink, u"comTest64.dll");
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(static_cast<ULONG>(LDR_DLL_NOTIFICATION_REASON_LOADED), events[0].nReason);
  EXPECT_EQ(0, events[0].nAttachSeen);  // DllMain had not run yet
  EXPECT_EQ(static_cast<PVOID>(h), events[0].pBase);
  EXPECT_GT(events[0].nSize, 0u);
  char16_t szPath[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(h, szPath, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(szPath), events[0].strFull);
  auto pfnAttach = JvxProcAddress<PFN_TESTCOMATTACHCOUNT>(h, "TestComAttachCount");
  ASSERT_NE(nullptr, pfnAttach);
  // Now that the load has finished, DllMain has run once; the callback saw 0.
  EXPECT_EQ(1, pfnAttach());

  // This drops one of two references and notifies nobody. The next call unmaps the module and
  // brings the second event.
  EXPECT_TRUE(FreeLibrary(hAgain));
  EXPECT_TRUE(FreeLibrary(h));
  events = EventsOf(sink, u"comTest64.dll");
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(static_cast<ULONG>(LDR_DLL_NOTIFICATION_REASON_UNLOADED), events[1].nReason);
  EXPECT_EQ(static_cast<PVOID>(h), events[1].pBase);

  EXPECT_EQ(STATUS_SUCCESS, nt.pfnUnregister(pCookie));
  // A cookie is good for one removal; afterwards it is unknown.
  EXPECT_EQ(STATUS_DLL_NOT_FOUND, nt.pfnUnregister(pCookie));
  h = LoadLibraryW(strServer.c_str());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(2u, EventsOf(sink, u"comTest64.dll").size());  // unregistered: not told
  FreeLibrary(h);
}

TEST(LoaderNotification, APathWithDotsIsReportedAsTheFileItNames) {
  NtdllNotifications nt;
  NotifySink sink;
  PVOID pCookie = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, nt.pfnRegister(0, &RecordLoad, &sink, &pCookie));
  // The place a folder test sees must be where the file lies, not a text that merely begins
  // with another folder.
  const std::u16string strDotted =
      jvxwin::Utf8ToUtf16(JVX_TEST_BINARY_DIR "/comtest/../notifylib/.//../comtest/comTest64.dll");
  // Followed step by step, the path goes from comtest up and into notifylib, ignores the dot and
  // the double slash, then goes up and back into comtest. Event and module name must both show
  // that plain path.
  HMODULE h = LoadLibraryW(strDotted.c_str());
  ASSERT_NE(nullptr, h) << GetLastError();
  const std::vector<LoadEvent> events = EventsOf(sink, u"comTest64.dll");
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(jvxwin::Utf8ToUtf16(kNotifiedServer), events[0].strFull);
  char16_t szPath[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(h, szPath, MAX_PATH), 0u);
  EXPECT_EQ(jvxwin::Utf8ToUtf16(kNotifiedServer), std::u16string(szPath));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(STATUS_SUCCESS, nt.pfnUnregister(pCookie));
}

TEST(LoaderNotification, ADisabledEntryFailsTheLoadAndUnmapsTheModule) {
  NtdllNotifications nt;
  NotifySink sink;
  sink.bDisable = true;
  PVOID pCookie = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, nt.pfnRegister(0, &RecordLoad, &sink, &pCookie));
  const std::u16string strServer = jvxwin::Utf8ToUtf16(kNotifiedServer);
  // Cleared so that the error checked below is known to come from this load.
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadLibraryW(strServer.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
  EXPECT_EQ(nullptr, GetModuleHandleW(u"comTest64.dll"));  // unmapped again
  // Refused again at the next try: it is mapped anew and told anew.
  EXPECT_EQ(nullptr, LoadLibraryW(strServer.c_str()));
  // Unloads would be counted here as well, so two events means one load notice for each refused
  // try and no unload notice for either.
  EXPECT_EQ(2u, EventsOf(sink, u"comTest64.dll").size());

  // The same registration stays in place, but the callback now leaves the entry point alone and
  // the load succeeds.
  sink.bDisable = false;
  HMODULE h = LoadLibraryW(strServer.c_str());
  ASSERT_NE(nullptr, h) << GetLastError();
  auto pfnAttach = JvxProcAddress<PFN_TESTCOMATTACHCOUNT>(h, "TestComAttachCount");
  ASSERT_NE(nullptr, pfnAttach);
  EXPECT_EQ(1, pfnAttach());  // the refused loads never ran its DllMain
  EXPECT_EQ(STATUS_SUCCESS, nt.pfnUnregister(pCookie));
  FreeLibrary(h);
  // The handle still has its old value but names no loaded module, so it is refused just like
  // null.
  EXPECT_FALSE(jvxwin::DisableModuleEntryPoint(h));  // no module any more
  EXPECT_FALSE(jvxwin::DisableModuleEntryPoint(nullptr));
}

// Records, and disables the dependency when the sink says so.
void WINAPI RecordAndRefuseDependency(ULONG nReason, PCLDR_DLL_NOTIFICATION_DATA pData, PVOID p) {
  // Recording comes first, so the last event in the sink is the one being handled and the list
  // cannot be empty below.
  RecordLoad(nReason, pData, p);
  auto* sink = static_cast<NotifySink*>(p);
  if (sink->bDisable && sink->vecEvents.back().strBase == u"libnotifydep.so") {
    jvxwin::DisableModuleEntryPoint(static_cast<HMODULE>(pData->Loaded.DllBase));
  }
}

TEST(LoaderNotification, ALibraryALoadBringsAlongIsToldFirstAndCanFailTheLoad) {
  const std::u16string strTop = jvxwin::Utf8ToUtf16(JVX_TEST_BINARY_DIR "/notifylib/notifyTop.dll");
  // The refused load comes first, so the second round also shows that it left nothing behind to
  // hinder a later one.
  for (const bool bDisableDependency : {true, false}) {
    NotifySink sink;
    PVOID pCookie = nullptr;
    ASSERT_EQ(STATUS_SUCCESS,
              LdrRegisterDllNotification(0, &RecordAndRefuseDependency, &sink, &pCookie));
    sink.bDisable = bDisableDependency;
    SetLastError(0);
    HMODULE h = LoadLibraryW(strTop.c_str());
    // Removed before the checks, since a failed assertion returns at once and would leave a
    // callback pointing at a dead sink. The last error of the load has to survive this call, as it
    // is read further down.
    EXPECT_EQ(STATUS_SUCCESS, LdrUnregisterDllNotification(pCookie));
    std::vector<std::u16string> names;
    for (const LoadEvent& e : sink.vecEvents) {
      if (e.nReason == LDR_DLL_NOTIFICATION_REASON_LOADED) {
        names.push_back(e.strBase);
      }
    }
    // The dependency is told before the library that needs it, whether or not the load then
    // succeeds.
    EXPECT_EQ((std::vector<std::u16string>{u"libnotifydep.so", u"notifyTop.dll"}), names)
        << bDisableDependency;
    if (bDisableDependency) {
      EXPECT_EQ(nullptr, h);
      EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
      EXPECT_EQ(nullptr, GetModuleHandleW(u"libnotifydep.so"));  // what the load mapped went
      EXPECT_EQ(nullptr, GetModuleHandleW(u"notifyTop.dll"));
    } else {
      ASSERT_NE(nullptr, h) << GetLastError();
      auto pfn = JvxProcAddress<int (*)()>(h, "NotifyTopValue");
      ASSERT_NE(nullptr, pfn);
      EXPECT_EQ(8, pfn());
      // Fetched while the library is loaded, to have a handle that is stale after the release
      // below. This lookup adds no reference, or the dependency would stay.
      HMODULE hDep = GetModuleHandleW(u"libnotifydep.so");
      ASSERT_NE(nullptr, hDep);
      FreeLibrary(h);
      // Gone with the library that brought it: its handle is stale now, and refused.
      EXPECT_EQ(nullptr, GetModuleHandleW(u"libnotifydep.so"));
      SetLastError(0);
      EXPECT_EQ(nullptr, GetProcAddress(hDep, "NotifyDepValue"));
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    }
  }
}

TEST(LoaderNotification, RegistrationWantsACallbackAndACookie) {
  NotifySink sink;
  PVOID pCookie = nullptr;
  EXPECT_EQ(STATUS_INVALID_PARAMETER, LdrRegisterDllNotification(0, nullptr, &sink, &pCookie));
  EXPECT_EQ(STATUS_INVALID_PARAMETER, LdrRegisterDllNotification(0, &RecordLoad, &sink, nullptr));
  // The flags must be 0; even with a valid callback and cookie anything else is refused.
  EXPECT_EQ(STATUS_INVALID_PARAMETER, LdrRegisterDllNotification(1, &RecordLoad, &sink, &pCookie));
  EXPECT_EQ(STATUS_DLL_NOT_FOUND, LdrUnregisterDllNotification(nullptr));
}

TEST(ModuleList, HoldsTheProgramFirstAndWhatWasLoaded) {
  const std::u16string strServer = jvxwin::Utf8ToUtf16(kNotifiedServer);
  HMODULE hServer = LoadLibraryW(strServer.c_str());
  ASSERT_NE(nullptr, hServer);
  DWORD cbNeeded = 0;
  // With no buffer the call succeeds and just tells the size needed, in bytes.
  ASSERT_TRUE(EnumProcessModules(GetCurrentProcess(), nullptr, 0, &cbNeeded));
  // A few spare entries allow for a longer list at the second call; the size reported there then
  // cuts the vector to what was filled.
  std::vector<HMODULE> modules(cbNeeded / sizeof(HMODULE) + 4);
  ASSERT_TRUE(EnumProcessModules(GetCurrentProcess(), modules.data(),
                                 static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &cbNeeded));
  modules.resize(cbNeeded / sizeof(HMODULE));
  // At least the program, the test server and the module that answers to kernel32.dll must be
  // there.
  ASSERT_GE(modules.size(), 3u);
  EXPECT_EQ(GetModuleHandleW(nullptr), modules[0]);
  bool bServer = false;
  bool bStandIn = false;
  for (HMODULE h : modules) {
    char16_t szPath[2000] = {};
    ASSERT_GT(GetModuleFileNameW(h, szPath, 2000), 0u);
    EXPECT_EQ(u'/', szPath[0]) << jvxwin::Utf16ToUtf8(szPath);  // only files, with full paths
    bServer = bServer || h == hServer;
    bStandIn = bStandIn || h == GetModuleHandleW(u"kernel32.dll");
  }
  EXPECT_TRUE(bServer);
  EXPECT_TRUE(bStandIn);

  MODULEINFO info{};
  ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), hServer, &info, sizeof(info)));
  EXPECT_EQ(static_cast<LPVOID>(hServer), info.lpBaseOfDll);
  EXPECT_GT(info.SizeOfImage, 0u);
  // The entry point is the address of the module's exported DllMain.
  EXPECT_EQ(reinterpret_cast<LPVOID>(GetProcAddress(hServer, "DllMain")), info.EntryPoint);
  // One byte less than the structure needs is refused and not filled in part.
  EXPECT_FALSE(GetModuleInformation(GetCurrentProcess(), hServer, &info, sizeof(info) - 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  // Another process's list is not readable here.
  EXPECT_FALSE(EnumProcessModules(reinterpret_cast<HANDLE>(0x4242), modules.data(), sizeof(HMODULE),
                                  &cbNeeded));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  FreeLibrary(hServer);
}

TEST(ModuleList, TheDllDirectoryIsKept) {
  // With no directory set only the terminator needs room, hence 1.
  EXPECT_EQ(1u, GetDllDirectoryW(0, nullptr));
  ASSERT_TRUE(SetDllDirectoryW(u"C:\\Libs"));
  char16_t sz[16] = {};
  // On success the terminator is not counted: "C:\Libs" has 7 characters. With room for only 7 the
  // answer is 8, so a result not below the buffer size means it did not fit.
  EXPECT_EQ(7u, GetDllDirectoryW(16, sz));
  EXPECT_EQ(std::u16string(u"C:\\Libs"), sz);
  EXPECT_EQ(8u, GetDllDirectoryW(7, sz));  // too small: the size needed, terminator included
  ASSERT_TRUE(SetDllDirectoryW(u""));
  // The text is empty and fits, so its length of 0 comes back, which is no failure here.
  EXPECT_EQ(0u, GetDllDirectoryW(16, sz));
  // Null removes the setting, so the process-wide directory does not leak into other tests.
  ASSERT_TRUE(SetDllDirectoryW(nullptr));
}

// Whether the station is visible comes from a setting of the prefix, so these checks run on the
// prefix fixture.
class WindowStation : public jvxtest::PrefixTest {};

TEST_F(WindowStation, IsInteractiveUnlessThePrefixSaysOtherwise) {
  // The order matters: the first round sees the default, and the setting written in the second is
  // not taken back.
  for (const bool bInteractive : {true, false}) {
    if (!bInteractive) {
      ASSERT_TRUE(jvxwin::SetSettingBool("interactiveStation", false));
    }
    USEROBJECTFLAGS flags{};
    DWORD cb = 0;
    ASSERT_TRUE(GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags,
                                          sizeof(flags), &cb));
    EXPECT_EQ(sizeof(flags), cb);
    EXPECT_EQ(bInteractive, (flags.dwFlags & WSF_VISIBLE) != 0);
  }
  USEROBJECTFLAGS flags{};
  DWORD cb = 0;
  // The structure is larger than 4 bytes, so the call fails and does not hand out a part of it.
  EXPECT_FALSE(GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, 4, &cb));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_FALSE(GetUserObjectInformationW(nullptr, UOI_FLAGS, &flags, sizeof(flags), &cb));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace
