#pragma once
// The client's transcript and store in plain words, for a person reading what a road did.

#include <json/json.h>

#include <string>
#include <vector>

namespace toviclient {

// The name of a request action ("commit", "fetch" ...); "action N" for one without a name.
std::string ActionName(uint32_t nAction);

// One line per transcript line, in order: the time since the first line, the direction, the
// action and the text (a request's percent-decoded "uname" payload; a JSON part indented on the
// lines below; other long texts shortened). The first line of each client process says so,
// with its pid.
std::string ReportTranscript(const std::vector<Json::Value>& vecLines);

// What the plug-in asked, for which meeting, and what came back, one line a request or answer,
// in words: for a person following a road, where ReportTranscript gives the whole form.
std::string ReportInWords(const std::vector<Json::Value>& vecLines);

// The meetings of the client's store (its file's JSON): number, topic, start in UTC, duration
// and the other members; "none" when it holds none.
std::string ReportMeetings(const Json::Value& store);

}  // namespace toviclient
