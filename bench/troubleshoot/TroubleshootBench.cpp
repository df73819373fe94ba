// Log text through the encrypted log stream (cut into 32 KiB chunks, gzip, AES-256-CBC, block
// heads, written to a file) against the same primitives called directly: zlib deflate at the
// same level and framing, AES-256-CBC through EVP, the same bytes written to a file. 64 MB of
// log lines, fed in 4 KiB pieces as the log writer hands them over. The summary prints both
// rates and the ratio stream/raw.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"

namespace {

// The size is a whole number of pieces and of chunks: 67108864 / 4096 = 16384 pieces, and 8 pieces
// fill one 32768-byte chunk, which makes 2048 chunks. The stream loop relies on this, because it
// passes kPiece as the length of every piece, the last one included.
constexpr size_t kTextSize = size_t{64} << 20;
constexpr size_t kPiece = 4096;
constexpr size_t kChunk = 32768;
const char kPassword[] = "bmB5FMFrn3Dta08pm6V5DU5rBCUxkVN0fY00v44rToj6DQP=";

// The text is built once, on the first call, and both benchmarks then share the same string. Each
// calls this before its timed loop, so building the text isn't measured.
const std::string& LogText() {
  static const std::string text = [] {
    static const char* const kWords[] = {
        "connect", "meeting", "schedule", "profile",     "retry",      "timeout", "request",
        "answer",  "queue",   "window",   "appointment", "invitation", "refresh", "token"};
    // The fixed seed gives the same random sequence on every run, so rates from different runs of
    // one build are for the same text.
    std::mt19937 rng(7);
    std::string out;
    out.reserve(kTextSize + 256);
    char prefix[128];
    for (unsigned line = 0; out.size() < kTextSize; ++line) {
      std::snprintf(prefix, sizeof(prefix),
                    "[2026-12-16 23:%02u:%02u.%03u][%5u][%5u][INFO][ToviService.cpp:%u] ",
                    line / 60000 % 60, line / 1000 % 60, line % 1000,
                    static_cast<unsigned>(1000 + rng() % 9000),
                    static_cast<unsigned>(rng() % 30000), static_cast<unsigned>(rng() % 2000));
      out += prefix;
      // Gives 4 to 17 words a line; about one word in three also gets a number, which keeps the
      // text from compressing as plain repetition.
      const unsigned words = static_cast<unsigned>(4 + rng() % 14);
      for (unsigned w = 0; w < words; ++w) {
        out += kWords[rng() % 14];
        out += rng() % 3 == 0 ? "=" + std::to_string(rng() % 100000) + " " : " ";
      }
      out += '\n';
    }
    // The loop ends after a whole line and so may overshoot; the cut makes the size exact, even in
    // the middle of a line.
    out.resize(kTextSize);
    return out;
  }();
  return text;
}

std::string OutPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name;
}

void BM_EncryptedLogStream(benchmark::State& state) {
  const std::string& text = LogText();
  const std::string path = OutPath("jvx-bench-tslog.bin");
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  for (auto _ : state) {
    Jvx::FileTargetDescriptor_s target;
    // Each byte of the path becomes one UTF-16 unit, which is right for ASCII paths only.
    target.path = Jvx::CStringW(std::u16string(path.begin(), path.end()));
    // The stream is made and freed inside the timed loop, just as the raw pipeline opens and
    // closes its file there.
    Jvx::IToviEncAndWrite2FileStream* stream = util.MakeEncAndWrite2FileStream(
        target, Jvx::CStringA(kPassword), kChunk, Jvx::ENCRYPT_ALG_AES256_CBC, 1);
    if (stream == nullptr) {
      // SkipWithError doesn't leave the loop by itself, so the break has to follow it.
      state.SkipWithError("no stream");
      break;
    }
    for (size_t at = 0; at < text.size(); at += kPiece) {
      stream->Write(text.data() + at, kPiece, 1, 0);
    }
    util.FreeEncAndWrite2FileStream(stream);
  }
  std::remove(path.c_str());
  // Counts plain text bytes, not bytes written. The library turns this into the bytes_per_second
  // counter that RatioReporter reads.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RawPipeline(benchmark::State& state) {
  const std::string& text = LogText();
  const std::string path = OutPath("jvx-bench-raw.bin");
  unsigned char key[32], iv[32];
  // The key is the SHA-256 of the password without its terminating zero, and the IV comes from the
  // SHA-256 of the key; AES-CBC reads only the first 16 of those 32 bytes.
  EVP_Digest(kPassword, sizeof(kPassword) - 1, key, nullptr, EVP_sha256(), nullptr);
  EVP_Digest(key, sizeof(key), iv, nullptr, EVP_sha256(), nullptr);
  z_stream zs{};
  // Window bits of 31 are 15 for the 32 KiB window plus 16 for a gzip header and trailer.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // deflateBound is the worst case for one chunk, so a single deflate call with Z_FINISH can
  // complete it. The 32 extra cipher bytes cover the padding, which is 16 at most.
  std::vector<unsigned char> packed(deflateBound(&zs, kChunk));
  std::vector<unsigned char> cipher(packed.size() + 32);
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string pending;
    auto block = [&](const char* p, size_t n) {
      // The reset makes each chunk a gzip stream of its own while keeping the memory zlib has
      // allocated.
      deflateReset(&zs);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
      zs.avail_in = static_cast<uInt>(n);
      zs.next_out = packed.data();
      zs.avail_out = static_cast<uInt>(packed.size());
      deflate(&zs, Z_FINISH);
      const int cbPacked = static_cast<int>(packed.size() - zs.avail_out);
      int n1 = 0, n2 = 0;
      // Starting again with the same key and IV lets each block be decrypted alone. Padding always
      // adds 1 to 16 bytes: 100 packed bytes give n1 = 96 and n2 = 16, so len is 112.
      EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
      EVP_EncryptUpdate(ctx, cipher.data(), &n1, packed.data(), cbPacked);
      EVP_EncryptFinal_ex(ctx, cipher.data() + n1, &n2);
      const uint32_t len = static_cast<uint32_t>(n1 + n2);
      // The last four bytes hold the cipher length, low byte first: 5000 is 0x1388 and is stored
      // as 0x88, 0x13, 0, 0.
      const unsigned char head[12] = {0x28,
                                      0x08,
                                      0x13,
                                      0x08,
                                      0,
                                      0,
                                      12,
                                      0,
                                      static_cast<unsigned char>(len),
                                      static_cast<unsigned char>(len >> 8),
                                      static_cast<unsigned char>(len >> 16),
                                      static_cast<unsigned char>(len >> 24)};
      std::fwrite(head, 1, sizeof(head), f);
      std::fwrite(cipher.data(), 1, len, f);
    };
    for (size_t at = 0; at < text.size(); at += kPiece) {
      pending.append(text, at, kPiece);
      if (pending.size() >= kChunk) {
        block(pending.data(), kChunk);
        pending.erase(0, kChunk);
      }
    }
    // With the present sizes the last piece completes a chunk and nothing is left; this writes the
    // short tail if the sizes are changed.
    if (!pending.empty()) {
      block(pending.data(), pending.size());
    }
    std::fclose(f);
  }
  EVP_CIPHER_CTX_free(ctx);
  deflateEnd(&zs);
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// MinTime becomes part of the benchmark's name as "/min_time:1.000". Finalize looks the rates up
// by that full name, so a change here must be made there too.
BENCHMARK(BM_EncryptedLogStream)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawPipeline)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the normal console table and also keeps each run's rate by name for the closing ratio
// line. A later run with the same name replaces the earlier rate.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) {
        m_rates[run.benchmark_name()] = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Indexing the map gives 0 for a name that didn't run, for example when a filter left it out,
    // and the summary is then not printed.
    const double stream = m_rates["BM_EncryptedLogStream/min_time:1.000"];
    const double raw = m_rates["BM_RawPipeline/min_time:1.000"];
    if (stream > 0 && raw > 0) {
      std::printf("encrypted log stream %8.1f MB/s, raw zlib+EVP pipeline %8.1f MB/s, ratio %.3f\n",
                  stream / 1e6, raw / 1e6, stream / raw);
    }
  }

 private:
  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
