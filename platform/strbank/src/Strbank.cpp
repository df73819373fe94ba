/*
 * Keeps two maps from id to string, read from resources, and looks strings up in the language map
 * before the base map. Start-up fills the base map and remembers the module, which a later
 * language load reads from, so start-up has to come first. All entry points share one bank and
 * take its lock.
 */
#include "strbank/strbank.h"

#include <win/resource.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

using Table = std::map<UINT, std::u16string>;

struct Bank {
  std::mutex lock;
  HMODULE hModule = nullptr;
  Table base;
  Table language;
};

Bank& TheBank() {
  // Freed with the library: a module that loaded the bank leaves nothing behind when unloaded.
  static Bank bank;
  return bank;
}

// Reads table n of the module; false when it is missing or malformed.
bool ReadTable(HMODULE hModule, int n, Table* pOut) {
  // A resource number has to fit in 16 bits to go through MAKEINTRESOURCEW.
  if (n <= 0 || n > 0xFFFF) {
    return false;
  }
  HRSRC res = FindResourceW(hModule, MAKEINTRESOURCEW(n), u"STRBANK");
  if (!res) {
    return false;
  }
  const auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(hModule, res)));
  const size_t size = SizeofResource(hModule, res);
  // Filled locally and moved out only when the whole resource was read, so a malformed one leaves
  // *pOut as it was.
  Table table;
  for (size_t pos = 0; pos < size;) {
    if (size - pos < 4) {
      return false;
    }
    const UINT id = p[pos] | static_cast<UINT>(p[pos + 1]) << 8;
    const size_t len = p[pos + 2] | static_cast<size_t>(p[pos + 3]) << 8;
    pos += 4;
    // Compares with what is left, so a length that runs past the end is caught before any unit is
    // read. Of two records with the same id the later one wins.
    if (size - pos < 2 * len) {
      return false;
    }
    std::u16string text(len, u'\0');
    for (size_t i = 0; i < len; ++i) {
      text[i] = static_cast<char16_t>(p[pos + 2 * i] | p[pos + 2 * i + 1] << 8);
    }
    pos += 2 * len;
    table[id] = std::move(text);
  }
  *pOut = std::move(table);
  return true;
}

}  // namespace

int StrbankStartup(HMODULE hResModule, int nBaseTable) {
  Table table;
  const bool ok = ReadTable(hResModule, nBaseTable, &table);
  Bank& b = TheBank();
  std::lock_guard<std::mutex> guard(b.lock);
  // Only a module whose base table was read is kept; after a failed start-up LoadResXml fails too.
  b.hModule = ok ? hResModule : nullptr;
  b.base = std::move(table);
  b.language.clear();
  return ok ? 1 : 0;
}

int LoadResXml(int nTable) {
  Bank& b = TheBank();
  std::lock_guard<std::mutex> guard(b.lock);
  Table table;
  const bool ok = b.hModule && ReadTable(b.hModule, nTable, &table);
  // After a failed read the table is empty, so this also drops the previous language.
  b.language = std::move(table);
  return ok ? 1 : 0;
}

int LoadStringFromRes(UINT nId, WCHAR* pBuffer, int nCapacity) {
  if (nCapacity < 0 || (!pBuffer && nCapacity != 0) || (pBuffer && nCapacity == 0)) {
    return 0;
  }
  Bank& b = TheBank();
  // Held until the copy is done, because text points into the maps.
  std::lock_guard<std::mutex> guard(b.lock);
  const std::u16string* text = nullptr;
  if (auto it = b.language.find(nId); it != b.language.end()) {
    text = &it->second;
  } else if (auto it2 = b.base.find(nId); it2 != b.base.end()) {
    text = &it2->second;
  }
  if (!pBuffer) {
    return text ? static_cast<int>(text->size()) : 0;
  }
  if (!text) {
    pBuffer[0] = 0;
    return 0;
  }
  // nCapacity is at least 1 here, so the subtraction cannot wrap. A capacity of 5 copies at most 4
  // units.
  const size_t n = std::min(text->size(), static_cast<size_t>(nCapacity) - 1);
  std::memcpy(pBuffer, text->data(), n * sizeof(WCHAR));
  pBuffer[n] = 0;
  return static_cast<int>(n);
}

void StrbankShutdown() {
  Bank& b = TheBank();
  std::lock_guard<std::mutex> guard(b.lock);
  b.hModule = nullptr;
  b.base.clear();
  b.language.clear();
}
