#pragma once
// Text helpers of the meeting client: percent decoding of launch and command-line values, the
// option list of a command line, ";" fields and base64.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace toviclient {

// "%" with two hexadecimal digits (either case) becomes that byte; anything else is kept.
std::string PercentDecode(std::string_view text);

// The options "--name=value" of a command text such as "Tovi --cid= --uname=6%3b%3b": each
// option runs up to the next " --". Values are kept as written (not decoded).
std::map<std::string, std::string> ParseCommandOptions(std::string_view text);

// The query of "tovilaunch://win.launch?a=1&b=2&": names and decoded values. Empty when the
// text is not such a URL.
std::map<std::string, std::string> ParseLaunchUrl(std::string_view url);

// Fields of a ";"-separated record; an empty text gives one empty field.
std::vector<std::string> SplitFields(std::string_view text, char cDelimiter = ';');

std::string Base64(std::string_view bytes);

}  // namespace toviclient
