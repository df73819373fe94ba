// Hot key registrations shared through the prefix, and synthetic key events for a host's hook.
#include <win/input.h>
#include <win/json.h>
#include <win/prefix.h>

#include <fcntl.h>
#include <json/json.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>

namespace {

// MOD_NOREPEAT is left out because RegisterHotKey strips it before testing against this mask.
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// The keys held on each thread's keyboard.
thread_local std::bitset<256> t_keysHeld;

// Guards g_hook, and is held just long enough to copy or swap it.
std::mutex g_hookMutex;
jvxwin::KeyInputHook g_hook;

// Rewinds first, so the descriptor's current offset does not matter. An interrupted read is
// retried; another error ends the loop and returns what was read so far.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    }
  }
  return out;
}

// Signal 0 tests for the process without sending anything, and EPERM means that it exists but may
// not be signalled. The pid must be positive because kill takes zero and negative values as
// process groups.
bool Alive(int64_t pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Runs fn over the registrations (entries of live processes only) under the hot key lock and
// writes them back when fn says they changed. False when the file cannot be used.
template <class Fn>
bool WithHotKeys(Fn&& fn) {
  const std::string strDir = jvxwin::DesktopPath("", true);
  const std::string file = strDir + "/hotkeys.json";
  // The lock sits on a file of its own, as the data file need not exist yet.
  const int lockFd =
      strDir.empty() ? -1 : open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) {
    return false;
  }
  while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  Json::Value root(Json::arrayValue);
  // A missing file, or one that does not parse to an array, counts as an empty list.
  if (const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    const std::string text = ReadAll(fd);
    close(fd);
    Json::Value parsed;
    if (jvxwin::ParseJson(text, parsed) && parsed.isArray()) {
      root = parsed;
    }
  }
  Json::Value live(Json::arrayValue);
  bool changed = false;
  for (const Json::Value& e : root) {
    // These type checks let the callbacks use asUInt and its like without a conversion error. A
    // dropped entry sets changed, so the keys of ended processes leave the file even when fn
    // alters nothing.
    if (e.isObject() && e["pid"].isInt64() && Alive(e["pid"].asInt64()) && e["mods"].isUInt() &&
        e["vk"].isUInt() && e["hwnd"].isUInt64() && e["id"].isInt()) {
      live.append(e);
    } else {
      changed = true;
    }
  }
  // fn stands first so that the short circuit cannot skip it when entries were dropped.
  changed = fn(live) || changed;
  bool ok = true;
  if (changed) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = " ";
    ok = jvxwin::WriteFileAtomic(file, Json::writeString(writer, live) + "\n", false);
  }
  flock(lockFd, LOCK_UN);
  close(lockFd);
  return ok;
}

// The hook is copied under the mutex and called outside it, so a hook may itself call
// SetKeyInputHook without deadlock.
void Deliver(const KEYBDINPUT& ki) {
  jvxwin::KeyInputHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) {
    hook(ki);
    return;
  }
  // One short line per event; O_APPEND keeps lines of several processes whole.
  char line[96];
  // ReadKeyInputLog parses this same format, so the two change together. Key 0x41 with scan 0x1E
  // gives "vk=0x41 scan=0x1E flags=0x0 time=0". The widest values make 55 characters, well inside
  // the buffer.
  const int n = std::snprintf(line, sizeof line, "vk=0x%02X scan=0x%02X flags=0x%X time=%u\n",
                              ki.wVk, ki.wScan, ki.dwFlags, ki.time);
  const std::string file = jvxwin::PrefixPath("run", true) + "/input.log";
  if (const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); fd >= 0) {
    if (write(fd, line, static_cast<size_t>(n)) != n) {
      std::fprintf(stderr, "jvxwin: could not record key input in %s\n", file.c_str());
    }
    close(fd);
  }
}

}  // namespace

extern "C" {

// A combination belongs to one registration in the whole prefix, whatever its window, id or
// process.
BOOL WINAPI RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) {
  // Without this, the same keys with and without MOD_NOREPEAT would count as two different
  // combinations.
  const UINT mods = fsModifiers & ~static_cast<UINT>(MOD_NOREPEAT);
  if (vk == 0 || vk > 0xFF || (mods & ~kModifierMask) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool taken = false;
  const bool ok = WithHotKeys([&](Json::Value& keys) {
    for (const Json::Value& e : keys) {
      if (e["mods"].asUInt() == mods && e["vk"].asUInt() == vk) {
        taken = true;
        return false;
      }
    }
    Json::Value e(Json::objectValue);
    e["pid"] = Json::Int64(getpid());
    e["hwnd"] = Json::UInt64(reinterpret_cast<uintptr_t>(hWnd));
    e["id"] = id;
    e["mods"] = mods;
    e["vk"] = vk;
    keys.append(e);
    return true;
  });
  if (!ok || taken) {
    // With taken unset, a false ok means the file could not be used or written.
    SetLastError(taken ? ERROR_HOTKEY_ALREADY_REGISTERED : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Removes the first entry that matches this process, window and id; entries of other processes
// stay.
BOOL WINAPI UnregisterHotKey(HWND hWnd, int id) {
  bool found = false;
  const bool ok = WithHotKeys([&](Json::Value& keys) {
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& e : keys) {
      if (!found && e["pid"].asInt64() == getpid() &&
          e["hwnd"].asUInt64() == reinterpret_cast<uintptr_t>(hWnd) && e["id"].asInt() == id) {
        found = true;
      } else {
        kept.append(e);
      }
    }
    keys = kept;
    return found;
  });
  if (!ok || !found) {
    // A found entry with a failed result means that the shortened list could not be written.
    SetLastError(found ? ERROR_ACCESS_DENIED : ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  return TRUE;
}

// Stops at the first event that is not a key. If the third of five is a mouse event, two are
// already delivered and 2 is returned.
UINT WINAPI SendInput(UINT cInputs, LPINPUT pInputs, int cbSize) {
  if (cbSize != static_cast<int>(sizeof(INPUT)) || (cInputs && !pInputs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (UINT i = 0; i < cInputs; ++i) {
    if (pInputs[i].type != INPUT_KEYBOARD) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return i;
    }
    Deliver(pInputs[i].ki);
  }
  return cInputs;
}

void WINAPI keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo) {
  // The time is passed as 0, and dwExtraInfo reaches a hook but not the log.
  Deliver(KEYBDINPUT{bVk, bScan, dwFlags, 0, dwExtraInfo});
}

// A general Shift, Control or Alt code also counts as held when its left or right key is. The
// result has just the high bit, so a held key reads as a negative SHORT; no toggle state is
// reported.
SHORT WINAPI GetKeyState(int nVirtKey) {
  if (nVirtKey <= 0 || nVirtKey > 0xFF) {
    return 0;
  }
  bool bHeld = t_keysHeld.test(static_cast<size_t>(nVirtKey));
  if (nVirtKey == VK_SHIFT) {
    bHeld = bHeld || t_keysHeld.test(VK_LSHIFT) || t_keysHeld.test(VK_RSHIFT);
  } else if (nVirtKey == VK_CONTROL) {
    bHeld = bHeld || t_keysHeld.test(VK_LCONTROL) || t_keysHeld.test(VK_RCONTROL);
  } else if (nVirtKey == VK_MENU) {
    bHeld = bHeld || t_keysHeld.test(VK_LMENU) || t_keysHeld.test(VK_RMENU);
  }
  return bHeld ? static_cast<SHORT>(0x8000) : 0;
}

}  // extern "C"

namespace jvxwin {

// Changes the calling thread's keyboard alone; codes outside 1 to 255 are ignored.
void SetKeyHeld(int nVirtKey, bool bHeld) {
  if (nVirtKey > 0 && nVirtKey <= 0xFF) {
    t_keysHeld.set(static_cast<size_t>(nVirtKey), bHeld);
  }
}

// Returns the previous hook so that the caller can put it back. An empty hook sends events to the
// log again.
KeyInputHook SetKeyInputHook(KeyInputHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  KeyInputHook old = std::move(g_hook);
  g_hook = std::move(hook);
  return old;
}

std::vector<KEYBDINPUT> ReadKeyInputLog() {
  std::vector<KEYBDINPUT> out;
  const std::string file = PrefixPath("run") + "/input.log";
  FILE* in = std::fopen(file.c_str(), "r");
  if (!in) {
    return out;
  }
  unsigned vk, scan, flags, time;
  // Reading ends at the first line that does not yield all four numbers.
  while (std::fscanf(in, "vk=0x%x scan=0x%x flags=0x%x time=%u\n", &vk, &scan, &flags, &time) ==
         4) {
    out.push_back(KEYBDINPUT{static_cast<WORD>(vk), static_cast<WORD>(scan), flags, time, 0});
  }
  std::fclose(in);
  return out;
}

}  // namespace jvxwin
