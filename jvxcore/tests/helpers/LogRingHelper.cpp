// Writes numbered lines into a ring of log files as a second process would:
//   jvx_log_ring_helper <folder> <base name> <file count> <tag> <count> <go file>
// Each line's text is "<tag> <n> " followed by a run of x. After opening the ring it waits (at
// most 30 s) for the go file, so that the other writers open the ring on the same file. With
// "group" for the folder, the lines go to a log group of that name in the prefix's log folder.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <win/utf.h>

#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogGroup.h"
#include "jvxkit/JvxLogging.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    return 2;
  }
  const std::u16string folder = jvxwin::Utf8ToUtf16(argv[1]);
  const std::u16string name = jvxwin::Utf8ToUtf16(argv[2]);
  const int files = std::atoi(argv[3]);
  const std::string tag = argv[4];
  const int count = std::atoi(argv[5]);
  std::unique_ptr<Jvx::CLogGroup> group;
  if (std::string(argv[1]) == "group") {
    group = std::make_unique<Jvx::CLogGroup>(1, name.c_str(), files, 0, logging::LOG_PLAIN_TEXT);
  } else {
    logging::LogInitConfig config;
    config.Enable(logging::LOG_CAP_TRACE);
    if (!logging::BaseInitLoggingImpl_built_with_NDEBUG(
            folder.c_str(), name.c_str(), files, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
            logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config)) {
      return 3;
    }
  }
  auto emit = [&group](const std::string& text) {
    if (group) {
      group->PrintLog("[g] " + text + "\n");
    } else {
      JVX_LOG(logging::LOG_INFO) << text;
    }
  };
  emit("ready");  // the first line opens the file
  for (int i = 0; i < 3000 && access(argv[6], F_OK) != 0; ++i) {
    usleep(10000);
  }
  const std::string fill(200, 'x');
  for (int i = 0; i < count; ++i) {
    emit(tag + " " + std::to_string(i) + " " + fill);
  }
  // Lines held back for a full file move on with the next emission; at the end there is none,
  // and the last lines would go to the full file. Emit until the writer has taken them all.
  Jvx::CJvxLoggingThread& writer = group ? *group->GetLogProps()->file_props.log_thread
                                         : *logging::DefaultLogProps().file_props.log_thread;
  for (int i = 0; i < 2000 && writer.QueuedLineCount() > 1; ++i) {
    emit("flush");
    writer.PushPendingTask(
        Jvx::ActionType_Other, [] {}, 60000);
  }
  group.reset();
  // The library's unload writes what is still queued.
  return 0;
}
