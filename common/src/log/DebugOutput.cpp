/*
 * Sends the gathered line to the debugger as the object is destroyed.
 */
#include "common/DebugOutput.h"

#include <win/debug.h>

CDebugOutputLine::~CDebugOutputLine() {
  OutputDebugStringW(m_stream.str().c_str());
}
