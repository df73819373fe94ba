// The machine's hardware address: the first physical network adapter's, found once per process.
// This system has no NetBIOS, so the adapter list is the only source.

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "jvxkit/JvxFileName.h"
#include "jvxkit/RegistryHelper.h"
#include "registry/MachineInternal.h"

namespace Jvx {
namespace {

// Turns the system's interface list into one address text and normally remembers it for later
// calls. A lookup takes the lock in the shared state, answers from the cache of the requested form
// if it can, and otherwise has the current source fill a list from which PickAdapterAddress
// selects. Replacing the source clears both caches under the same lock, so a later lookup can't
// return an address from the old list. The source runs while the lock is held and must not call
// back into these functions.
bool ContainsNoCase(const std::string& text, const char* word) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string w(word);
  std::transform(w.begin(), w.end(), w.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(w) != std::string::npos;
}

// The interfaces with a link-layer address. An interface without a device behind it (bridges,
// veth pairs, tunnels) is described as virtual, as the system's adapter list would name it.
bool MachineAdapters(std::vector<AdapterInfo_s>& adapters) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return false;
  }
  for (const ifaddrs* it = list; it; it = it->ifa_next) {
    // getifaddrs returns separate entries per address family and may leave ifa_addr null. Only the
    // AF_PACKET entry carries the hardware address, so the IPv4 and IPv6 entries of the same card
    // are passed over.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_name) {
      continue;
    }
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    AdapterInfo_s info;
    info.description = it->ifa_name;
    struct stat st {};
    const std::string device = "/sys/class/net/" + info.description + "/device";
    // The suffix is what PickAdapterAddress searches for: a bridge br0 becomes "br0 Virtual" and
    // drops to second choice.
    if (stat(device.c_str(), &st) != 0) {
      info.description += " Virtual";
    }
    // sll_halen can exceed the 8 bytes of sll_addr. A 20-byte InfiniBand address is cut to 8 here,
    // which keeps the read in bounds, and is later skipped because it is not 6 bytes long.
    const size_t n = std::min<size_t>(ll->sll_halen, sizeof(ll->sll_addr));
    info.address.assign(ll->sll_addr, ll->sll_addr + n);
    adapters.push_back(std::move(info));
  }
  freeifaddrs(list);
  return true;
}

struct CAddressState {
  std::mutex lock;
  AdapterListSource source = &MachineAdapters;
  CStringT<char16_t> shortForm;
  CStringT<char16_t> dashedForm;
};

CAddressState& State() {
  // Allocated and never deleted, so the mutex and the caches still exist for code that runs during
  // static destruction.
  static auto* state = new CAddressState;
  return *state;
}

// Needs at least 6 bytes in a, which PickAdapterAddress checks beforehand. The bytes 00 11 22 33
// 44 55 give "00-11-22-33-44-55" (17 characters) or "0011-2233-4455" (14), both within text.
std::string FormatAddress(const std::vector<uint8_t>& a, bool dashed) {
  char text[32];
  if (dashed) {
    std::snprintf(text, sizeof(text), "%02x-%02x-%02x-%02x-%02x-%02x", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
  } else {
    std::snprintf(text, sizeof(text), "%02x%02x-%02x%02x-%02x%02x", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
  }
  return text;
}

// The adapter-list lookup; false when the list cannot be read (result untouched).
bool LookupAdapters(AdapterListSource source, bool dashed, CStringT<char16_t>& result) {
  std::vector<AdapterInfo_s> adapters;
  if (!source || !source(adapters)) {
    return false;
  }
  PickAdapterAddress(adapters, dashed, result);
  return true;
}

int Lookup(bool dashed, CStringT<char16_t>& result) {
  CAddressState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  CStringT<char16_t>& cache = dashed ? state.dashedForm : state.shortForm;
  if (!cache.empty()) {
    result = cache;
    return 1;
  }
  const FileLocationPolicy& policy = GetFileLocationPolicy();
  // This branch does not fill the cache, and its return value tells whether the list was read, not
  // whether an address was found.
  if (policy.macAddressFlag) {
    return LookupAdapters(state.source, dashed, result) ? 1 : 0;
  }
  // Work on a text of our own: what the caller's text held before is no address of ours.
  CStringT<char16_t> found;
  LookupAdapters(state.source, dashed, found);
  if (found.empty() && !dashed && policy.uniqueDataFolder) {
    LookupAdapters(state.source, dashed, found);
  }
  // An empty text counts as no cache entry, so a lookup that found nothing is tried again on the
  // next call.
  cache = found;
  if (found.empty()) {
    return 0;
  }
  result = found;
  return 1;
}

}  // namespace

void PickAdapterAddress(const std::vector<AdapterInfo_s>& adapters,
                        bool dashed,
                        CStringT<char16_t>& result) {
  // Compared with formatted text, so it must keep the layout of FormatAddress in both forms.
  const std::string zero = dashed ? "00-00-00-00-00-00" : "0000-0000-0000";
  std::string fallback;
  std::string first;
  for (const AdapterInfo_s& adapter : adapters) {
    if (adapter.address.size() != 6) {
      continue;
    }
    const std::string text = FormatAddress(adapter.address, dashed);
    if (text == zero) {
      continue;
    }
    if (ContainsNoCase(adapter.description, "VMWare") ||
        ContainsNoCase(adapter.description, "Virtual")) {
      // Only the first virtual adapter is kept, and the loop goes on: with veth0 before eth0, eth0
      // wins, and veth0 is used only if no physical one follows.
      if (fallback.empty()) {
        fallback = text;
      }
      continue;
    }
    first = text;
    break;
  }
  const std::string& chosen = first.empty() ? fallback : first;
  if (!chosen.empty()) {
    result.clear();
    _cstring_set(result, 0, chosen.c_str(), CStringT<char16_t>::npos);
  }
}

void SetAdapterListSource(AdapterListSource source) {
  CAddressState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.source = source ? source : &MachineAdapters;
  state.shortForm.clear();
  state.dashedForm.clear();
}

int GetMachineMacAddressInner(CStringT<char16_t>& result) {
  return Lookup(false, result);
}

int GetMachineMacAddressInnerEx(CStringT<char16_t>& result) {
  return Lookup(true, result);
}

}  // namespace Jvx
