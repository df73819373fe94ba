// The readers of encrypted logs on outside bytes: the file reader (length-prefixed header, then
// framed blocks), the header parser and the chunked decoder. They must refuse or deliver, never
// read outside their buffers or hand out more text than a block can hold.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"
#include "jvxkit/KCryptorLogMeta.h"

namespace {

// The corpus files are written under this password.
const char kPassword[] = "password of the fuzzed log reader, 44 chars!";

// One scratch file per process, removed at exit.
struct Scratch {
  std::string path;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/jvx-fuzz-log-" +
           std::to_string(::getpid());
  }
  ~Scratch() { std::remove(path.c_str()); }
};

const std::string& ScratchPath() {
  static const Scratch scratch;
  return scratch.path;
}

void ReadLogFile(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(ScratchPath().c_str(), "wb");
  if (f == nullptr) {
    return;
  }
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  const std::string& path = ScratchPath();
  Jvx::IToviReadFileAndDecStream* reader = util.MakeReadFileAndDecStream(
      Jvx::CStringW(std::u16string(path.begin(), path.end())), Jvx::CStringA(kPassword), 32768,
      Jvx::ENCRYPT_ALG_AES256_CBC, 0);
  if (reader == nullptr) {
    return;
  }
  unsigned char len[4] = {};
  if (reader->Read(reinterpret_cast<char*>(len), 4, 0) == 4) {
    const uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (uint32_t{len[3]} << 24);
    std::string header(n < 4096 ? n : 4096, '\0');
    header.resize(reader->Read(header.data(), header.size(), 0));
    kcryptor::MetaData_s meta;
    kcryptor::ParseLogMetaData(Jvx::CStringA(header), meta);
  }
  reader->UpdatePassword(Jvx::CStringA(kPassword), 1);
  char buf[5000];
  for (int rounds = 0; rounds < 10000; ++rounds) {
    const size_t got = reader->Read(buf, sizeof(buf), 1);
    if (got == kJvxStreamErrorSize || got == 0) {
      break;
    }
    if (got > sizeof(buf)) {
      __builtin_trap();
    }
  }
  util.FreeReadFileAndDecStream(reader);
}

void DecodeChunks(const uint8_t* data, size_t size, Jvx::EncryptAlg mode) {
  const std::string key(32, '\x42');
  Jvx::CStringA iv;
  if (mode == Jvx::ENCRYPT_ALG_AES256_GCM) {
    iv = Jvx::CStringA(std::string(12, '\x24'));
  } else {
    Jvx::GetProcessCryptoUtil().DoHex(Jvx::CStringA(std::string(16, '\x24')), iv);
  }
  JvxDecMemStream dec;
  if (dec.InitWith(mode, Jvx::CStringA(key), iv, 64, &Jvx::GetProcessCryptoUtil(), Jvx::CStringW(),
                   0) != 1) {
    return;
  }
  dec.Reset(size);
  Jvx::CStringA out;
  // Two pieces, split where the first byte says.
  const size_t split = size == 0 ? 0 : data[0] % (size + 1);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (dec.DecryptData(bytes.data(), split, out) !=
      Jvx::IToviDecFileStream::DECCODE_DECRYPT_FAILED) {
    dec.DecryptData(bytes.data() + split, size - split, out);
  }
  if (out.size() > size) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadLogFile(data, size);
  DecodeChunks(data, size, Jvx::ENCRYPT_ALG_AES256_CBC);
  DecodeChunks(data, size, Jvx::ENCRYPT_ALG_AES256_GCM);
  kcryptor::MetaData_s meta;
  kcryptor::ParseLogMetaData(Jvx::CStringA(std::string(reinterpret_cast<const char*>(data), size)),
                             meta);
  return 0;
}
