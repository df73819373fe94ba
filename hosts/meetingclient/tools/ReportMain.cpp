// meetingclient-report [--words]
// Prints what the meeting client of $JVX_PREFIX saw, in order (time, direction, action, text),
// and the meetings of its store; with --words, each request and answer in a line of words.
#include <win/json.h>
#include <win/prefix.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Report.h"

namespace {

Json::Value ParseLine(const std::string& s, bool& bOk) {
  Json::Value v;
  // A line such as 5 or [1] can be valid JSON and still leaves bOk false, since the reports expect
  // objects whose members can be looked up by name.
  bOk = jvxwin::ParseJson(s, v) && v.isObject();
  return v;
}

}  // namespace

// Returns 0 after a full report, 2 for a wrong argument or an unset prefix, and 1 when the store
// cannot be parsed; in that last case the transcript part is already on stdout.
int main(int argc, char** argv) {
  const bool bWords = argc == 2 && std::string(argv[1]) == "--words";
  if (argc != 1 && !bWords) {
    std::fprintf(stderr, "usage: meetingclient-report [--words]\n");
    return 2;
  }
  if (jvxwin::PrefixRoot().empty()) {
    std::fprintf(stderr, "meetingclient-report: JVX_PREFIX is not set\n");
    return 2;
  }
  const std::string strFolder = jvxwin::PrefixPath("meetingclient");
  std::vector<Json::Value> vecLines;
  {
    // A missing file is no error: getline fails at once on an unopened stream, vecLines stays
    // empty and "none" is printed.
    std::ifstream in(strFolder + "/transcript.jsonl");
    for (std::string line; std::getline(in, line);) {
      bool bOk = false;
      const Json::Value v = ParseLine(line, bOk);
      if (bOk) {
        vecLines.push_back(v);
      } else if (!line.empty()) {
        std::fprintf(stderr, "meetingclient-report: a transcript line is no JSON object\n");
      }
    }
  }
  std::cout << "requests and answers, in order:\n";
  if (vecLines.empty()) {
    std::cout << "none\n";
  } else {
    std::cout << (bWords ? toviclient::ReportInWords(vecLines)
                         : toviclient::ReportTranscript(vecLines));
  }
  Json::Value store;
  {
    std::ifstream in(strFolder + "/meetings.json");
    // The {} is the end-of-stream iterator. A missing or empty file gives an empty text, which
    // skips the parse and leaves store a null value for ReportMeetings.
    std::string strAll((std::istreambuf_iterator<char>(in)), {});
    bool bOk = false;
    if (!strAll.empty()) {
      store = ParseLine(strAll, bOk);
      if (!bOk) {
        std::fprintf(stderr, "meetingclient-report: the store is no JSON object\n");
        return 1;
      }
    }
  }
  std::cout << "meetings in the client's store:\n" << toviclient::ReportMeetings(store);
  return 0;
}
