// Icons from a package's "ICON/<id>" entries (.ico files). An HICON is the address of an icon
// object of ours; handles are checked against the set of live icons.

#include <win/resource.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "resource/Package.h"

namespace {

constexpr int kDefaultIconSize = 32;

struct Icon {
  jvxwin::IconImage image;
  HMODULE hOwner = nullptr;  // set for shared icons
};

struct IconTable {
  std::mutex lock;
  std::set<const Icon*> live;
  std::map<std::tuple<ULONG_PTR, std::string, int, int>, Icon*> shared;
};

IconTable& Icons() {
  static IconTable* table = new IconTable;  // outlives every static destructor
  return *table;
}

unsigned U16(const std::string& s, size_t pos) {
  return static_cast<unsigned char>(s[pos]) |
         static_cast<unsigned>(static_cast<unsigned char>(s[pos + 1])) << 8;
}

uint32_t U32(const std::string& s, size_t pos) {
  return U16(s, pos) | static_cast<uint32_t>(U16(s, pos + 2)) << 16;
}

// Picks the image of an .ico file closest to the size asked for (0: the first image's size):
// an exact size first, else the nearest larger, else the largest; more colours win a tie.
bool PickIconImage(const std::string& ico, int cx, int cy, jvxwin::IconImage* pOut) {
  if (ico.size() < 6 || U16(ico, 0) != 0 || U16(ico, 2) != 1) {
    return false;
  }
  const unsigned count = U16(ico, 4);
  if (count == 0 || ico.size() < 6 + 16ull * count) {
    return false;
  }
  int best = -1;
  long bestScore = 0;
  jvxwin::IconImage chosen;
  for (unsigned i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    const int w = ico[e] ? static_cast<unsigned char>(ico[e]) : 256;
    const int h = ico[e + 1] ? static_cast<unsigned char>(ico[e + 1]) : 256;
    const int bits = static_cast<int>(U16(ico, e + 6));
    const uint64_t size = U32(ico, e + 8);
    const uint64_t offset = U32(ico, e + 12);
    if (size == 0 || offset + size > ico.size()) {
      return false;
    }
    if (i == 0 && cx == 0) {
      cx = w;
      cy = h;
    }
    // Lower is better: distance, with images smaller than asked for after all larger ones.
    const long dist = std::labs(w - cx) + std::labs(h - cy);
    const long score = (w >= cx && h >= cy ? 0 : 100000) + dist * 64 - bits;
    if (best < 0 || score < bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
      chosen.nWidth = w;
      chosen.nHeight = h;
      chosen.nBitCount = bits;
      chosen.strBytes = ico.substr(offset, size);
    }
  }
  *pOut = std::move(chosen);
  return true;
}

HICON LoadIconFrom(HINSTANCE hInst, LPCWSTR name, int cx, int cy, bool bShared) {
  HRSRC res = FindResourceW(hInst, name, RT_ICON);
  if (!res) {
    return nullptr;
  }
  const char* data = static_cast<const char*>(LockResource(LoadResource(hInst, res)));
  const std::string ico(data, SizeofResource(hInst, res));
  IconTable& t = Icons();
  const auto key =
      std::make_tuple(reinterpret_cast<ULONG_PTR>(hInst), jvxwin::resource::NameKey(name), cx, cy);
  if (bShared) {
    std::lock_guard<std::mutex> guard(t.lock);
    if (auto it = t.shared.find(key); it != t.shared.end()) {
      return reinterpret_cast<HICON>(it->second);
    }
  }
  auto icon = std::make_unique<Icon>();
  if (!PickIconImage(ico, cx, cy, &icon->image)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(t.lock);
  if (bShared) {
    icon->hOwner = hInst;
    auto [it, inserted] = t.shared.emplace(key, icon.get());
    if (!inserted) {
      return reinterpret_cast<HICON>(it->second);  // another thread was first
    }
  }
  t.live.insert(icon.get());
  return reinterpret_cast<HICON>(icon.release());
}

}  // namespace

namespace jvxwin {

bool GetIconImage(HICON hIcon, IconImage* pImage) {
  IconTable& t = Icons();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto* icon = reinterpret_cast<const Icon*>(hIcon);
  if (!pImage || t.live.count(icon) == 0) {
    return false;
  }
  *pImage = icon->image;
  return true;
}

namespace resource {

void ForgetSharedIcons(HMODULE hModule) {
  IconTable& t = Icons();
  std::lock_guard<std::mutex> guard(t.lock);
  for (auto it = t.shared.begin(); it != t.shared.end();) {
    if (it->second->hOwner == hModule) {
      t.live.erase(it->second);
      delete it->second;
      it = t.shared.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace resource

}  // namespace jvxwin

extern "C" {

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  if (!lpIconName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadIconFrom(hInstance, lpIconName, kDefaultIconSize, kDefaultIconSize, true);
}

HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (!name || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type != IMAGE_ICON || (fuLoad & LR_LOADFROMFILE)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if ((fuLoad & LR_DEFAULTSIZE) != 0) {
    cx = cx ? cx : kDefaultIconSize;
    cy = cy ? cy : kDefaultIconSize;
  } else if (cx == 0 || cy == 0) {
    cx = cy = 0;  // the resource's own size
  }
  return LoadIconFrom(hInst, name, cx, cy, (fuLoad & LR_SHARED) != 0);
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
  IconTable& t = Icons();
  std::lock_guard<std::mutex> guard(t.lock);
  auto* icon = reinterpret_cast<Icon*>(hIcon);
  if (t.live.count(icon) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!icon->hOwner) {
    t.live.erase(icon);
    delete icon;
  }
  return TRUE;  // shared icons stay until their module is closed
}

}  // extern "C"
