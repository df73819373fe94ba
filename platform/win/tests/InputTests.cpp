/*
 * Checks hot key registration and synthetic key input, both within this process and across
 * processes. Hot keys are tried against registrations held here and in forked children, whose exit
 * codes carry the outcome back. Key events go to a hook if one is set, and otherwise into a log
 * that another process can add to. The hooks capture local variables of a test, so the fixture
 * removes the hook after each one.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tuple>
#include <vector>

#include "jvxtest/TempDir.h"
#include "win/input.h"

namespace {

using Key = std::tuple<WORD, WORD, DWORD>;  // virtual key, scan code, flags

// Reduces events to the three fields the tests compare, so a time stamp or extra information
// cannot make a comparison fail.
std::vector<Key> Keys(const std::vector<KEYBDINPUT>& events) {
  std::vector<Key> out;
  for (const KEYBDINPUT& k : events) {
    out.emplace_back(k.wVk, k.wScan, k.dwFlags);
  }
  return out;
}

// Ctrl+Shift+Q pressed and released, as the explorer's new-meeting shortcut sends it.
std::vector<INPUT> Shortcut() {
  const Key keys[] = {{0x11, 0x9D, 0},
                      {0xA0, 0x9E, 0},
                      {0x51, 0x9F, 0},
                      {0x51, 0x9F, KEYEVENTF_KEYUP},
                      {0xA0, 0x9E, KEYEVENTF_KEYUP},
                      {0x11, 0x9D, KEYEVENTF_KEYUP}};
  std::vector<INPUT> out;
  for (const auto& [vk, scan, flags] : keys) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    out.push_back(in);
  }
  return out;
}

// Runs fn in a child process on the same prefix; its exit code.
template <class Fn>
int InChild(Fn fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Leaves without running exit handlers or returning into the test framework, whose state the
    // fork has copied.
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit code can equal, so it is never taken for
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HWND Wnd(uintptr_t v) {
  return reinterpret_cast<HWND>(v);
}

class Input : public jvxtest::PrefixTest {
 protected:
  // A hook left in place would refer to a vector of a finished test and would also keep later
  // events out of the log.
  void TearDown() override { jvxwin::SetKeyInputHook({}); }
};

}  // namespace

TEST_F(Input, HotKeysAreHeldDesktopWideByLiveProcesses) {
  ASSERT_TRUE(RegisterHotKey(Wnd(0x100), 100, MOD_CONTROL | MOD_SHIFT, 0x51));
  // MOD_NOREPEAT does not make a different combination, so this clashes with the registration
  // above despite another window and id.
  EXPECT_FALSE(RegisterHotKey(Wnd(0x200), 7, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 0x51));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_TRUE(RegisterHotKey(Wnd(0x100), 101, MOD_CONTROL, 0x51)) << "other modifiers are free";

  // Another process finds the combination taken, and what it holds is dropped when it ends.
  EXPECT_EQ(InChild([] {
              if (RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_SHIFT, 0x51) ||
                  GetLastError() != ERROR_HOTKEY_ALREADY_REGISTERED) {
                return 1;
              }
              // Exit code 1 means the taken combination was not refused properly, 2 that a free
              // one was. The child ends without unregistering Alt+X, which the parent then takes.
              return RegisterHotKey(nullptr, 2, MOD_ALT, 'X') ? 0 : 2;
            }),
            0);
  EXPECT_TRUE(RegisterHotKey(nullptr, 3, MOD_ALT, 'X'));

  EXPECT_FALSE(UnregisterHotKey(Wnd(0x100), 999));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
  EXPECT_FALSE(UnregisterHotKey(Wnd(0x200), 100)) << "the window is part of the registration";
  EXPECT_TRUE(UnregisterHotKey(Wnd(0x100), 100));
  // Now that the parent has let go, a new process can register the same combination and give it
  // back.
  EXPECT_EQ(InChild([] {
              if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_SHIFT, 0x51)) {
                return 1;
              }
              return UnregisterHotKey(nullptr, 1) ? 0 : 2;
            }),
            0);
}

TEST_F(Input, HotKeyArgumentsAreChecked) {
  EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_CONTROL, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A modifier value that is not accepted is refused even with a valid key.
  EXPECT_FALSE(RegisterHotKey(nullptr, 1, 0x0100, 'A'));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Input, KeyEventsGoToTheHostsHookInOrder) {
  std::vector<KEYBDINPUT> seen;
  // The return value tells whether a hook was set before; here there was none.
  EXPECT_FALSE(jvxwin::SetKeyInputHook([&](const KEYBDINPUT& k) { seen.push_back(k); }));
  std::vector<INPUT> keys = Shortcut();
  EXPECT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), 6u);
  keybd_event(VK_ESCAPE, 0x01, KEYEVENTF_KEYUP, 42);
  // Six events from SendInput and one from keybd_event arrive at the same hook, in the order of
  // the calls.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(Keys(seen), (std::vector<Key>{{0x11, 0x9D, 0},
                                          {0xA0, 0x9E, 0},
                                          {0x51, 0x9F, 0},
                                          {0x51, 0x9F, KEYEVENTF_KEYUP},
                                          {0xA0, 0x9E, KEYEVENTF_KEYUP},
                                          {0x11, 0x9D, KEYEVENTF_KEYUP},
                                          {VK_ESCAPE, 0x01, KEYEVENTF_KEYUP}}));
  EXPECT_EQ(seen.back().dwExtraInfo, 42u);
  EXPECT_TRUE(jvxwin::ReadKeyInputLog().empty()) << "a hook takes the events";

  EXPECT_TRUE(jvxwin::SetKeyInputHook({})) << "the previous hook comes back";
}

TEST_F(Input, WithoutAHookEventsAreRecordedForAnyProcess) {
  std::vector<INPUT> keys = Shortcut();
  // Only the three presses are sent here; the child adds the release of 0x51 as the fourth entry
  // of the log.
  EXPECT_EQ(SendInput(3, keys.data(), sizeof(INPUT)), 3u);
  EXPECT_EQ(InChild([] {
              keybd_event(0x51, 0x9F, KEYEVENTF_KEYUP, 0);
              return 0;
            }),
            0);
  EXPECT_EQ(Keys(jvxwin::ReadKeyInputLog()),
            (std::vector<Key>{
                {0x11, 0x9D, 0}, {0xA0, 0x9E, 0}, {0x51, 0x9F, 0}, {0x51, 0x9F, KEYEVENTF_KEYUP}}));
}

TEST_F(Input, SendInputTakesKeyboardEventsOfTheRightSize) {
  std::vector<KEYBDINPUT> seen;
  jvxwin::SetKeyInputHook([&](const KEYBDINPUT& k) { seen.push_back(k); });
  std::vector<INPUT> keys = Shortcut();
  // A wrong structure size refuses the whole call, so the hook sees nothing from it.
  EXPECT_EQ(SendInput(2, keys.data(), sizeof(INPUT) - 4), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Sending stops at the first event that is no keyboard event: entries 0 and 1 are delivered, 2
  // fails and 3 is not tried. The return value counts what went through.
  keys[2].type = INPUT_MOUSE;
  EXPECT_EQ(SendInput(4, keys.data(), sizeof(INPUT)), 2u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(seen.size(), 2u);
}
