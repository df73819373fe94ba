// Troubleshooting targets through the flat entry points, read back with the receiver's key by
// the log decoder; and the jvx-logdecode tool itself.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LogDecoder.h"
#include "TroubleshootTestUtil.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"
#include "jvxkit/KCryptorLogMeta.h"
#include "jvxkit/KTroubleshoot.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

extern char** environ;

using Jvx::CStringA;
using ktroubleshoot::VariableFileObj_s;
using tstest::A;
using tstest::S;

namespace {

// Reads the lowest byte first. The tests use it for the header length at offset 0 and for the
// length at byte 8 of a block's head.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  }
  return v;
}

// A log file opened by the test, as a handle or as a FILE*.
struct OpenLog {
  std::filesystem::path path;
  int fd = -1;
  FILE* f = nullptr;
  // The constructor sets either hFile or pFile, and the other member keeps its default.
  VariableFileObj_s obj;

  OpenLog(const std::filesystem::path& p, bool asHandle, int smallBlocks = 0) : path(p) {
    if (asHandle) {
      fd = ::open(p.string().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
      // The descriptor number itself is carried in the HANDLE's bits; nothing is allocated for it.
      obj.hFile = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
    } else {
      f = std::fopen(p.string().c_str(), "w+b");
      obj.pFile = f;
    }
    obj.bSmallBlocks = smallBlocks;
  }
  // Like every caller, ends the file's stream before closing it.
  ~OpenLog() {
    // Locals of a test body are destroyed before TearDown, so this normally runs while the
    // registry still exists. In tests that call C_UninitAll themselves it comes after the end and
    // must do no harm.
    C_EndToDumpLog(&obj);
    if (fd >= 0) {
      ::close(fd);
    }
    if (f != nullptr) {
      std::fclose(f);
    }
  }
  std::string Bytes() const {
    // The file is read through its path, so bytes still in the FILE* buffer would be missed
    // without the flush. A descriptor has no such buffer.
    if (f != nullptr) {
      std::fflush(f);
    }
    return jvxtest::ReadFileBytes(path);
  }
  // A result of 1 does not mean that the line was written: the tests also expect it before init,
  // after uninit and while no session can be made.
  void Feed(const std::string& s) const {
    EXPECT_EQ(C_FeedLogLine(&obj, s.data(), static_cast<uint32_t>(s.size())), 1);
  }
};

class Troubleshoot : public ::testing::TestWithParam<bool> {
 protected:
  // Decoding needs the private half of the compiled-in key, so other builds skip the tests.
  // TearDown runs after a skip too, and then calls C_UninitAll without an init before it.
  void SetUp() override {
    if (std::string(ktroubleshoot::GetReceiverPublicKey()) != tstest::kTestReceiverPublic) {
      GTEST_SKIP() << "the build enciphers for other receiver keys";
    }
    C_InitWithConfig();
  }
  void TearDown() override {
    C_UninitAll();
    // The session maker is process-wide; without the reset, one test's replacement would carry
    // over into the next.
    ktroubleshoot::internal::SetSessionMaker(nullptr);
  }

  // Turns each decoder error into a test failure but still returns what was decoded. It uses
  // EXPECT because the ASSERT macros need a function that returns void.
  static jvxlogdecode::DecodedLog Decode(const std::string& bytes) {
    jvxlogdecode::DecodedLog log;
    std::string error;
    EXPECT_TRUE(jvxlogdecode::DecodeLog(bytes, tstest::kTestReceiverPrivate, log, error)) << error;
    for (const std::string& e : log.errors) {
      ADD_FAILURE() << e;
    }
    return log;
  }

  jvxtest::TempDir m_dir{"tsht"};
};

std::atomic<int> g_failSessions{0};
std::atomic<int> g_sessionCalls{0};
// Stands in for the real session maker and fails while g_failSessions is above zero: set to 3, it
// returns 0 three times and passes the fourth call on. The state is global because a plain
// function pointer can carry none.
int FlakySession(const kcryptor::PeerDescription_s* peer, kcryptor::SessionInfo_s& s) {
  ++g_sessionCalls;
  if (g_failSessions.load() > 0) {
    --g_failSessions;
    return 0;
  }
  return kcryptor::MakeSession(peer, s);
}

// Logs from inside the making of the session, the way a library statement would.
const VariableFileObj_s* g_pNestedTarget = nullptr;
int LoggingSession(const kcryptor::PeerDescription_s* peer, kcryptor::SessionInfo_s& s) {
  const char kLine[] = "logged while the session was made\n";
  // The size leaves out the terminating zero, which would otherwise end up in the decoded text.
  C_FeedLogLine(g_pNestedTarget, kLine, sizeof(kLine) - 1);
  return kcryptor::MakeSession(peer, s);
}

}  // namespace

TEST_P(Troubleshoot, LinesComeBackExactlyAndTheHeaderIsCompleted) {
  OpenLog log(m_dir.path() / "a.log", GetParam());
  const std::string text = tstest::LogText(100000, 3);
  // 97 does not divide 32768, so pieces straddle the chunk borders; the last of the 1031 pieces
  // has 90 bytes.
  for (size_t at = 0; at < text.size(); at += 97) {
    log.Feed(text.substr(at, 97));
  }
  const std::string before = log.Bytes();
  const uint32_t headerLen = Le32(before, 0);
  ASSERT_GT(headerLen, 0u);
  ASSERT_EQ(C_EndToDumpLog(&log.obj), 1);
  const std::string bytes = log.Bytes();
  // The blocks follow the header directly, so a completed header of another length would no longer
  // fit in front of them.
  EXPECT_EQ(Le32(bytes, 0), headerLen) << "the completed header keeps its length";

  const jvxlogdecode::DecodedLog decoded = Decode(bytes);
  // 100000 = 3 full chunks of 32768 and 1696 bytes.
  EXPECT_EQ(decoded.blocks, 4u);
  EXPECT_EQ(decoded.text, text);
  EXPECT_EQ(S(decoded.meta.receiverVersion), "V30");
  EXPECT_EQ(decoded.meta.fileInfo, bytes.size());
  EXPECT_EQ(decoded.meta.loggerInfo.size(), 180u);
  const std::string header = bytes.substr(4, headerLen);
  EXPECT_NE(header.find("\nClientVersion:1.0.0\nProductType:WIN"), std::string::npos);
  EXPECT_EQ(header.substr(header.size() - 5), "\nEnd\n");
  // The first header said 0 bytes.
  kcryptor::MetaData_s first;
  ASSERT_EQ(kcryptor::ParseLogMetaData(A(before.substr(4, headerLen)), first), 1);
  EXPECT_EQ(first.fileInfo, 0u);
}

TEST_P(Troubleshoot, HeaderFirstThenBlocksAtTheChunkSize) {
  for (int small : {0, 1}) {
    const size_t chunk = small != 0 ? 2048 : 32768;
    OpenLog log(m_dir.path() / ("b" + std::to_string(small)), GetParam(), small);
    // An empty piece is enough to start the stream, which puts the header into the file and no
    // block.
    log.Feed("");
    const std::string headerOnly = log.Bytes();
    ASSERT_GE(headerOnly.size(), 4u);
    EXPECT_EQ(headerOnly.size(), 4 + size_t{Le32(headerOnly, 0)}) << "a piece of 0 bytes";
    const std::string text = tstest::LogText(chunk + 10, 2);
    // One byte short of a chunk must write nothing. The next piece of 11 bytes completes the chunk
    // and leaves 10 over; with small blocks that is 2047, then 2058 bytes in all.
    log.Feed(text.substr(0, chunk - 1));
    EXPECT_EQ(log.Bytes(), headerOnly);
    log.Feed(text.substr(chunk - 1));
    const std::string one = log.Bytes();
    ASSERT_GT(one.size(), headerOnly.size());
    EXPECT_EQ(Decode(one).text, text.substr(0, chunk));
    EXPECT_EQ(C_ForceFlushTarget(&log.obj), 1);
    // The flush writes the 10 leftover bytes as a block of their own. As that is fewer than 16,
    // the tail marker follows them in the decoded text.
    EXPECT_EQ(Decode(log.Bytes()).text, text.substr(0, chunk + 10) + kJvxLogTailMarker);
  }
}

TEST_P(Troubleshoot, FlushOfAFreshFileWritesTheHeader) {
  OpenLog log(m_dir.path() / "c.log", GetParam());
  ASSERT_EQ(C_ForceFlushTarget(&log.obj), 1);
  const std::string bytes = log.Bytes();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.size(), 4 + size_t{Le32(bytes, 0)});
  // With no text waiting, the flush adds neither a block nor a tail marker.
  EXPECT_EQ(Decode(bytes).text, "");
}

TEST_P(Troubleshoot, EndingTwiceKeepsBothStreams) {
  OpenLog log(m_dir.path() / "d.log", GetParam());
  const std::string first = tstest::LogText(5000, 1);
  const std::string second = tstest::LogText(40000, 2);
  log.Feed(first);
  C_EndToDumpLog(&log.obj);
  const size_t afterFirst = log.Bytes().size();
  // Feeding after the end goes on in the same file. The second text makes a block of 32768 bytes
  // and one of 7232, and the size in the header must then cover both streams.
  log.Feed(second);
  C_EndToDumpLog(&log.obj);
  const std::string bytes = log.Bytes();
  EXPECT_GT(bytes.size(), afterFirst);
  const jvxlogdecode::DecodedLog decoded = Decode(bytes);
  EXPECT_EQ(decoded.text, first + second);
  EXPECT_EQ(decoded.meta.fileInfo, bytes.size());
  // Ending a file never fed does nothing.
  OpenLog other(m_dir.path() / "never.log", GetParam());
  C_EndToDumpLog(&other.obj);
  EXPECT_EQ(other.Bytes(), "");
}

TEST_P(Troubleshoot, UninitEndsEveryTargetAndStopsFeeding) {
  OpenLog a(m_dir.path() / "e1.log", GetParam());
  // The second file is of the other kind, so one registry holds a handle and a FILE* at the same
  // time.
  OpenLog b(m_dir.path() / "e2.log", !GetParam());
  a.Feed("line for a\n");
  b.Feed("line for b, a little longer\n");
  C_UninitAll();
  const std::string aBytes = a.Bytes();
  // 11 bytes are fewer than 16 and get the marker; the 28 bytes of the other file do not.
  EXPECT_EQ(Decode(aBytes).text, "line for a\n" + std::string(kJvxLogTailMarker));
  EXPECT_EQ(Decode(b.Bytes()).text, "line for b, a little longer\n");
  EXPECT_EQ(Decode(aBytes).meta.fileInfo, aBytes.size());
  a.Feed("after the end\n");
  C_ForceFlushTarget(&a.obj);
  EXPECT_EQ(a.Bytes(), aBytes);
}

// Uses no fixture, since it needs the state before init. It decodes nothing, so it also runs in
// builds with other receiver keys.
TEST(TroubleshootEntry, NothingBeforeInitAndBadDescriptionsAreRefused) {
  jvxtest::TempDir dir;
  OpenLog log(dir.path() / "x.log", false);
  log.Feed("too early\n");
  C_ForceFlushTarget(&log.obj);
  C_EndToDumpLog(&log.obj);
  EXPECT_EQ(log.Bytes(), "");

  C_InitWithConfig();
  C_InitWithConfig();  // a second init keeps the registry
  EXPECT_EQ(C_FeedLogLine(nullptr, "x", 1), 0);
  EXPECT_EQ(C_FeedLogLine(&log.obj, nullptr, 5), 0);
  EXPECT_EQ(C_ForceFlushTarget(nullptr), 0);
  EXPECT_EQ(C_EndToDumpLog(nullptr), 0);
  EXPECT_EQ(log.Bytes(), "");
  // A description that names no file is ignored.
  VariableFileObj_s none;
  EXPECT_EQ(C_FeedLogLine(&none, "lost", 4), 1);
  C_UninitAll();
  C_UninitAll();

  int marker = 0;
  ktroubleshoot::InitCryptoUtil(&marker);
  EXPECT_EQ(ktroubleshoot::GetCryptoUtil(), &marker);
  // Clears the stored pointer before marker goes out of scope.
  ktroubleshoot::InitCryptoUtil(nullptr);
}

TEST_P(Troubleshoot, SameHandleOrFileIsOneTarget) {
  OpenLog log(m_dir.path() / "f.log", GetParam());
  VariableFileObj_s alias = log.obj;
  // The matching member is the same; the other one differs.
  if (GetParam()) {
    // The made-up pointer must not be followed: for a target with a handle only hFile may count.
    // The number 987 below plays the same part for a FILE*.
    alias.pFile = reinterpret_cast<FILE*>(0x1234);
  } else {
    alias.hFile = reinterpret_cast<HANDLE>(static_cast<intptr_t>(987));
  }
  log.Feed("one ");
  ASSERT_EQ(C_FeedLogLine(&alias, "two ", 4), 1);
  log.Feed("three and more\n");
  C_EndToDumpLog(&alias);
  EXPECT_EQ(Decode(log.Bytes()).text, "one two three and more\n");
}

TEST_P(Troubleshoot, LinesWaitForTheSessionAndTheCacheIsBounded) {
  ktroubleshoot::internal::SetSessionMaker(&FlakySession);
  // The first three feeds must leave the file empty, which holds only if each feed tries for a
  // session at most once. All four lines then appear in their order.
  g_failSessions = 3;
  OpenLog log(m_dir.path() / "g.log", GetParam());
  log.Feed("first\n");
  log.Feed("second\n");
  EXPECT_EQ(log.Bytes(), "") << "no session, nothing written";
  log.Feed("third\n");
  EXPECT_EQ(log.Bytes(), "");
  log.Feed("fourth\n");
  C_EndToDumpLog(&log.obj);
  EXPECT_EQ(Decode(log.Bytes()).text, "first\nsecond\nthird\nfourth\n");

  // Without a session for long, the cache keeps its first megabyte and counts the rest.
  C_UninitAll();
  C_InitWithConfig();
  // Large enough that no session succeeds until the count is set back to 0.
  g_failSessions = 1 << 30;
  OpenLog big(m_dir.path() / "h.log", GetParam());
  // Each line is 1024 bytes, so 1024 of them fill the cache of 1,048,576 bytes exactly and the
  // next 10 lines, 10240 bytes, are dropped.
  const std::string line = std::string(1023, 'x') + "\n";
  for (int i = 0; i < 1024 + 10; ++i) {
    big.Feed(line);
  }
  EXPECT_EQ(big.Bytes(), "");
  g_failSessions = 0;
  big.Feed("after\n");
  C_EndToDumpLog(&big.obj);
  std::string expected;
  for (int i = 0; i < 1024; ++i) {
    expected += line;
  }
  // The note about the loss stands where the lines are missing: after the cached ones and before
  // the first line fed once sessions work again.
  expected +=
      "[ktroubleshoot] 10 lines (10240 bytes) dropped while the log could not be enciphered\n";
  expected += "after\n";
  EXPECT_EQ(Decode(big.Bytes()).text, expected);
}

TEST_P(Troubleshoot, ANestedFeedIsWrittenAtTheNextCall) {
  OpenLog log(m_dir.path() / "n.log", GetParam());
  // Must be set before the first feed, because that feed makes the session and LoggingSession then
  // feeds this target.
  g_pNestedTarget = &log.obj;
  ktroubleshoot::internal::SetSessionMaker(&LoggingSession);
  log.Feed("outer line\n");
  log.Feed("next line\n");
  C_EndToDumpLog(&log.obj);
  // The nested line arrives while the outer feed is still at work. It is held back and lands
  // behind the outer line, ahead of the next one.
  EXPECT_EQ(Decode(log.Bytes()).text, "outer line\nlogged while the session was made\nnext line\n");
}

TEST_P(Troubleshoot, ThreadsFeedingOneFileKeepTheirLinesWhole) {
  // Small blocks of 2048 bytes make lines cross block borders often.
  OpenLog log(m_dir.path() / "t.log", GetParam(), 1);
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  auto lineOf = [](int t, int i) {
    return "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
           std::string(static_cast<size_t>(i % 50), '.') + "\n";
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it; log and lineOf may be references because the
    // threads are joined before either goes away.
    threads.emplace_back([&log, &lineOf, t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = lineOf(t, i);
        C_FeedLogLine(&log.obj, line.data(), static_cast<uint32_t>(line.size()));
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  // The total is the same in every run: 4 times 17,290 is 69,160 bytes, which is 33 blocks of 2048
  // and 1576 left over. As the rest is at least 16 bytes, no tail marker follows the lines. With
  // other thread or line counts the rest could fall below 16, and the parsing below would meet the
  // marker.
  C_EndToDumpLog(&log.obj);
  const std::string text = Decode(log.Bytes()).text;
  // Holds the next line number expected from each thread. Threads may interleave freely, but each
  // one's own lines must come in order.
  int next[kThreads] = {};
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); ++lines) {
    int t = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "thread %d", &t), 1) << at;
    // Must come before t is used as an index into next.
    ASSERT_TRUE(t >= 0 && t < kThreads);
    const std::string expected = lineOf(t, next[t]++);
    ASSERT_EQ(text.compare(at, expected.size(), expected), 0)
        << "whole lines in each thread's order";
    at += expected.size();
  }
  EXPECT_EQ(lines, size_t{kThreads} * kLines);
}

// Tests of this fixture defined further down are covered as well, since GoogleTest expands the
// parameters when the program starts.
INSTANTIATE_TEST_SUITE_P(Files,
                         Troubleshoot,
                         ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Handle" : "Stream";
                         });

namespace {

// Runs the decoder tool; stdout and stderr go to files.
int RunDecoder(const std::vector<std::string>& args,
               const std::filesystem::path& dir,
               std::string& out,
               std::string& err) {
  const std::string tool = std::string(JVX_OUT_DIR) + "/jvx-logdecode";
  std::vector<char*> argv;
  std::vector<std::string> all = {tool};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers lead into the strings of all, so they are taken only after the vector has its
  // final size; growing it later could leave them dangling.
  for (std::string& a : all) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const std::string outPath = (dir / "stdout").string();
  const std::string errPath = (dir / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Truncation keeps the output of an earlier run in the same directory out of this result. With
  // files, the child can write any amount while the parent just waits.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // Lies outside the exit codes 0 to 255, so a tool that did not start cannot pass for one that
    // ran. A tool ended by a signal gives the same value.
    return -1;
  }
  int status = 0;
  // The output files are complete only once the child has ended, so the wait comes before reading
  // them.
  waitpid(pid, &status, 0);
  out = jvxtest::ReadFileBytes(outPath);
  err = jvxtest::ReadFileBytes(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_P(Troubleshoot, DecoderToolPrintsTheTextAndNamesDamage) {
  OpenLog log(m_dir.path() / "tool.log", GetParam());
  // 70000 bytes make three blocks: two of 32768 and one of 4464.
  const std::string text = tstest::LogText(70000, 8);
  log.Feed(text);
  C_EndToDumpLog(&log.obj);
  const std::string bytes = log.Bytes();
  const auto keyPath = m_dir.path() / "receiver.key";
  // The newline checks that the tool accepts a key file ending in one; the other key below is
  // written without it.
  jvxtest::WriteFileBytes(keyPath, std::string(tstest::kTestReceiverPrivate) + "\n");

  std::string out, err;
  EXPECT_EQ(RunDecoder({"--key", keyPath.string(), log.path.string()}, m_dir.path(), out, err), 0)
      << err;
  EXPECT_EQ(out, text);

  // The second block's body, one bit changed in its last cipher block but one.
  const size_t second = 4 + Le32(bytes, 0) + 12 + Le32(bytes, 4 + Le32(bytes, 0) + 8);
  std::string damaged = bytes;
  // In CBC a bit changed in one cipher block changes the same bit in the next plain block. This
  // byte therefore hits the last padding byte, whose value is 1 to 16: 0x05 becomes 0x85, which is
  // no valid padding, so deciphering is sure to fail.
  damaged[second + 12 + Le32(bytes, second + 8) - 17] ^= static_cast<char>(0x80);
  const auto damagedPath = m_dir.path() / "damaged.log";
  jvxtest::WriteFileBytes(damagedPath, damaged);
  EXPECT_EQ(RunDecoder({"--key", keyPath.string(), damagedPath.string()}, m_dir.path(), out, err),
            1);
  // Blocks are counted from 0, so the second one is named block 1.
  EXPECT_NE(err.find("block 1 at offset " + std::to_string(second) + ": does not decipher"),
            std::string::npos)
      << err;
  EXPECT_EQ(out, text.substr(0, 32768) + text.substr(65536)) << "the damaged block is left out";

  // The other receiver's key does not open the session.
  const auto otherKey = m_dir.path() / "other.key";
  jvxtest::WriteFileBytes(otherKey, tstest::kTestReceiverPrivateSdk);
  // Exit code 2 means that nothing could be decoded, here for the wrong key and below for no key
  // at all; 1 above meant damage with the remaining text still printed.
  EXPECT_EQ(RunDecoder({"--key", otherKey.string(), log.path.string()}, m_dir.path(), out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(RunDecoder({log.path.string()}, m_dir.path(), out, err), 2);
}
