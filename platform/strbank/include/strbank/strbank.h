#pragma once
// The string bank: the strings of a resource library by id, from the language table chosen at
// start-up and else from the base table. Tables are the library's "STRBANK/<number>"
// resources (records of u16 id, u16 length, UTF-16LE units). One bank per process.

#include <win/types.h>

#include "strbank_export.h"

// Takes the base table (number nBaseTable) of the resource library; drops any language table.
// Non-zero when the table was read; with zero the bank is empty.
STRBANK_API int StrbankStartup(HMODULE hResModule, int nBaseTable);
// Takes language table nTable of the library given at start-up. Non-zero when it was read; with
// zero there is no language table and every string comes from the base table.
STRBANK_API int LoadResXml(int nTable);
// The string of an id. A null buffer with capacity 0: its length in UTF-16 units, 0 when there is
// none. With a buffer: copies up to nCapacity - 1 units and a terminating null, returns the units
// copied (0 and an empty buffer when there is no such string).
STRBANK_API int LoadStringFromRes(UINT nId, WCHAR* pBuffer, int nCapacity);
// Forgets both tables.
STRBANK_API void StrbankShutdown();
