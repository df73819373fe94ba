#pragma once
// Window handles fit 32 bits in both builds and stay unique across a prefix's processes, as user
// handles do on Windows: each process takes blocks of 65535 handles from a table in the prefix's
// run folder, which records each block's owner (pid and start time) so that any process can tell
// a handle's owner. A block whose owner has ended goes to the next process that needs one.
//
// A handle is (block << 16) | n, block 1..0x7FFF, n 1..0xFFFF.

#include <win/types.h>

#include <cstdint>
#include <string>

namespace jvxwin::detail {

// The next handle value of this process's current block (a new block once it is used up); 0 when
// the table has no free block or cannot be written.
uintptr_t NextWindowHandleValue();

// A window of this process holds the handle from its creation to its end: this process's own
// windows stay its own even after a move to another prefix, whose table may give the same block
// to another process.
void HoldWindowHandle(HWND h);
void ReleaseWindowHandle(HWND h);

// The table's file in the prefix's run folder of windows.
inline constexpr char kHandleTableName[] = "handle-blocks";

// The pid of the process that owns the handle's block; 0 for none.
DWORD PidOfHandle(HWND h);

// The same, with the table known unchanged since a look that had counted nChanges changes of it
// (the watch of the run folder counts them): what it read of the table since stands.
DWORD PidOfHandleSeen(HWND h, const std::string& strTable, uint64_t nChanges);

// The changes of the current prefix's table that the watch of its folder has counted, with
// every one made so far taken in; false when the folder has no watch.
bool SeenTableChanges(uint64_t* pnChanges);

// The handle table of the current prefix.
std::string WindowHandleTable();

// True when the handle is this process's own in the given table (PidOfHandle would give this
// process), known without reading the table.
bool IsOwnWindowHandle(HWND h, const std::string& strTable);

// The same in the current prefix's table.
bool IsOwnHandle(HWND h);

// The start time of a process in clock ticks since boot; 0 when it does not exist or is a
// zombie.
uint64_t ProcessStartTicks(DWORD pid);

}  // namespace jvxwin::detail
