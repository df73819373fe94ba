#include "window/HandleTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <win/prefix.h>

#include "Identity.h"
#include "Settled.h"

namespace jvxwin::detail {

namespace {

constexpr uintptr_t kMaxBlock = 0x7FFF;
constexpr uintptr_t kPerBlock = 0xFFFF;
// One fixed-width text record per block: "<pid> <start ticks>\n".
constexpr size_t kRecord = 32;

struct COwner {
  DWORD pid = 0;
  uint64_t start = 0;
};

std::string TablePath(bool bCreate) {
  const std::string strDir = bCreate ? DesktopPath("windows", true) : DesktopPathAsNamed("windows");
  return strDir.empty() ? std::string() : strDir + "/" + kHandleTableName;
}

bool ReadOwner(int fd, uintptr_t block, COwner& owner) {
  char buf[kRecord + 1] = {};
  if (pread(fd, buf, kRecord, static_cast<off_t>((block - 1) * kRecord)) !=
      static_cast<ssize_t>(kRecord)) {
    return false;
  }
  unsigned long pid = 0;
  unsigned long long start = 0;
  if (std::sscanf(buf, "%lu %llu", &pid, &start) != 2) {
    return false;
  }
  owner.pid = static_cast<DWORD>(pid);
  owner.start = start;
  return true;
}

// This process's blocks, by table (a test may move the process to another prefix).
struct CSelf {
  std::mutex lock;
  std::map<std::string, std::set<uintptr_t>> blocks;
  std::set<uintptr_t> live;  // handles of this process's windows
  std::string strTable;      // of the current block
  uintptr_t block = 0;
  uintptr_t next = kPerBlock;
};
CSelf& Self() {
  static auto* self = new CSelf;
  return *self;
}

// Takes a free block (never used, or its owner has ended) under the table's lock; 0 when none.
uintptr_t TakeBlock(const std::string& strTable) {
  const int fd = open(strTable.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return 0;
  }
  uintptr_t taken = 0;
  if (flock(fd, LOCK_EX) == 0) {
    const off_t size = lseek(fd, 0, SEEK_END);
    const uintptr_t nBlocks = size > 0 ? static_cast<uintptr_t>(size) / kRecord : 0;
    // A new block while there are any, so a window of an ended process does not hand its value
    // to the next window soon after (Windows, too, makes a reused slot's handle differ); blocks
    // of ended owners are taken again only once the table is full.
    if (nBlocks < kMaxBlock) {
      taken = nBlocks + 1;
    }
    for (uintptr_t b = 1; b <= nBlocks && !taken; ++b) {
      COwner owner;
      if (!ReadOwner(fd, b, owner) || owner.pid == 0 ||
          ProcessStartTicks(owner.pid) != owner.start) {
        taken = b;
      }
    }
    if (taken) {
      const DWORD pid = SelfPid();
      char buf[kRecord + 1];
      std::snprintf(buf, sizeof buf, "%10lu %20" PRIu64, static_cast<unsigned long>(pid),
                    ProcessStartTicks(pid));
      buf[kRecord - 1] = '\n';
      if (pwrite(fd, buf, kRecord, static_cast<off_t>((taken - 1) * kRecord)) !=
          static_cast<ssize_t>(kRecord)) {
        taken = 0;
      }
    }
    flock(fd, LOCK_UN);
  }
  close(fd);
  return taken;
}

}  // namespace

uintptr_t NextWindowHandleValue() {
  CSelf& self = Self();
  const std::string strTable = TablePath(true);
  std::lock_guard<std::mutex> guard(self.lock);
  if (strTable != self.strTable || self.next >= kPerBlock) {
    const uintptr_t block = TakeBlock(strTable);
    if (!block) {
      return 0;
    }
    self.blocks[strTable].insert(block);
    self.strTable = strTable;
    self.block = block;
    self.next = 0;
  }
  ++self.next;
  return (self.block << 16) | self.next;
}

void HoldWindowHandle(HWND h) {
  std::lock_guard<std::mutex> guard(Self().lock);
  Self().live.insert(reinterpret_cast<uintptr_t>(h));
}

void ReleaseWindowHandle(HWND h) {
  std::lock_guard<std::mutex> guard(Self().lock);
  Self().live.erase(reinterpret_cast<uintptr_t>(h));
}

namespace {

bool HeldHere(CSelf& self, const std::string& strTable, uintptr_t value) {
  std::lock_guard<std::mutex> guard(self.lock);
  auto it = self.blocks.find(strTable);
  return self.live.count(value) || (it != self.blocks.end() && it->second.count(value >> 16));
}

}  // namespace

std::string WindowHandleTable() {
  return TablePath(false);
}

bool IsOwnWindowHandle(HWND h, const std::string& strTable) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(h);
  const uintptr_t block = value >> 16;
  if (block == 0 || block > kMaxBlock || (value & 0xFFFF) == 0) {
    return false;
  }
  return HeldHere(Self(), strTable, value);
}

bool IsOwnHandle(HWND h) {
  return IsOwnWindowHandle(h, TablePath(false));
}

namespace {

// Owners of other processes' blocks as last read from one table, with the table's identity then,
// or the count of its changes that the watch of its folder had seen. A record is written in
// place, under the table's lock, so the table's times change with it and the watch reports it.
struct CKnownOwners {
  std::mutex lock;
  std::string strTable;
  dev_t dev = 0;
  ino_t ino = 0;  // 0: known by the count of changes
  off_t size = 0;
  timespec ctime{};
  uint64_t changes = 0;
  std::map<uintptr_t, COwner> owners;

  bool Same(const std::string& table, const struct stat& st) const {
    return strTable == table && ino != 0 && dev == st.st_dev && ino == st.st_ino &&
           size == st.st_size && ctime.tv_sec == st.st_ctim.tv_sec &&
           ctime.tv_nsec == st.st_ctim.tv_nsec;
  }
  bool Seen(const std::string& table, uint64_t nChanges) const {
    return strTable == table && ino == 0 && changes == nChanges;
  }
};
CKnownOwners& KnownOwners() {
  static auto* known = new CKnownOwners;
  return *known;
}

}  // namespace

namespace {

// A block this process does not hold in this prefix is another's, even one with a reused pid.
DWORD OtherPid(const COwner& owner) {
  return owner.pid != SelfPid() ? owner.pid : 0;
}

bool ReadOwnerOf(const std::string& strTable, uintptr_t block, COwner& owner) {
  const int fd = open(strTable.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool bRead = flock(fd, LOCK_SH) == 0 && ReadOwner(fd, block, owner);
  close(fd);
  return bRead;
}

}  // namespace

DWORD PidOfHandleSeen(HWND h, const std::string& strTable, uint64_t nChanges) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(h);
  const uintptr_t block = value >> 16;
  if (block == 0 || block > kMaxBlock || (value & 0xFFFF) == 0) {
    return 0;
  }
  if (HeldHere(Self(), strTable, value)) {
    return SelfPid();
  }
  CKnownOwners& known = KnownOwners();
  {
    std::lock_guard<std::mutex> guard(known.lock);
    if (known.Seen(strTable, nChanges)) {
      auto it = known.owners.find(block);
      if (it != known.owners.end()) {
        return OtherPid(it->second);
      }
    }
  }
  // A change made after the look that counted nChanges is counted at the next look, which then
  // drops what is read here.
  COwner owner;
  if (!ReadOwnerOf(strTable, block, owner)) {
    return 0;
  }
  std::lock_guard<std::mutex> guard(known.lock);
  if (!known.Seen(strTable, nChanges)) {
    known.owners.clear();
    known.strTable = strTable;
    known.dev = 0;
    known.ino = 0;
    known.changes = nChanges;
  }
  known.owners[block] = owner;
  return OtherPid(owner);
}

DWORD PidOfHandle(HWND h) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(h);
  const uintptr_t block = value >> 16;
  if (block == 0 || block > kMaxBlock || (value & 0xFFFF) == 0) {
    return 0;
  }
  const std::string strTable = TablePath(false);
  if (HeldHere(Self(), strTable, value)) {
    return SelfPid();
  }
  uint64_t nChanges = 0;
  if (SeenTableChanges(&nChanges)) {
    return PidOfHandleSeen(h, strTable, nChanges);
  }
  const auto pidOf = OtherPid;
  struct stat st;
  if (stat(strTable.c_str(), &st) != 0) {
    return 0;
  }
  CKnownOwners& known = KnownOwners();
  {
    std::lock_guard<std::mutex> guard(known.lock);
    if (known.Same(strTable, st)) {
      auto it = known.owners.find(block);
      if (it != known.owners.end()) {
        return pidOf(it->second);
      }
    }
  }
  const bool bSettled = ChangeSettled(st.st_ctim);
  COwner owner;
  if (!ReadOwnerOf(strTable, block, owner)) {
    return 0;
  }
  if (bSettled) {
    std::lock_guard<std::mutex> guard(known.lock);
    if (!known.Same(strTable, st)) {
      known.owners.clear();
      known.strTable = strTable;
      known.dev = st.st_dev;
      known.ino = st.st_ino;
      known.size = st.st_size;
      known.ctime = st.st_ctim;
      known.changes = 0;
    }
    known.owners[block] = owner;
  }
  return pidOf(owner);
}

}  // namespace jvxwin::detail
