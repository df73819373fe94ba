#pragma once
// The one reader of JSON text for the stand-in and the programs built on it: the files other
// processes of the prefix write, scripts and scenarios, requests over a channel. It never throws
// and refuses what is nested deeper than kJsonDepthLimit.

#include <json/value.h>

#include <string>
#include <string_view>

#include "jvxwin_export.h"

namespace jvxwin {

// Values nested deeper than this (each array, object and the value inside the innermost counting
// one level) are refused: the reader recurses per level, and no text we read comes near it.
inline constexpr unsigned kJsonDepthLimit = 256;

enum class JsonMode {
  Default,  // the reader's defaults: comments and trailing commas allowed, text after the value
            // ignored
  Strict,   // strict mode: none of that, no repeated member names, an object or array at the root
};

// Parses one JSON value into root; false (root untouched, the reader's message in *pErrors when
// given) when it does not parse or is nested too deep.
JVXWIN_API bool ParseJson(std::string_view text,
                          Json::Value& root,
                          JsonMode mode = JsonMode::Default,
                          std::string* pErrors = nullptr);

}  // namespace jvxwin
