// The chunked cipher streams: pull encoders over a file or a memory block, push decoders into a
// file or a string.

#include <algorithm>
#include <cstring>

#include "jvxkit/JvxEncDecFileStream.h"
#include "troubleshoot/StreamCommon.h"
#include "troubleshoot/TsFileIo.h"
#include "troubleshoot/TsLogBridge.h"

using Jvx::CStringA;
namespace ts = Jvx::tsstream;

namespace {

// What the two encoders share: the source is pulled into the input buffer, chunks go from there
// enciphered into the output buffer.
struct EncoderState {
  // Lives for a single Read. The buffers and the counter are references, so progress made here
  // stays in the stream for the next call.
  Jvx::IToviCryptoUtil* pUtil;
  Jvx::EncryptAlg mode;
  size_t cbBlock;
  const CStringA& key;
  const CStringA& iv;
  uint32_t (&counter)[4];
  JvxFixSizeBuffer& in;
  JvxFixSizeBuffer& out;
  // The full source length, known in advance, is what lets the last chunk be recognised before the
  // end of the source is hit.
  size_t cbSource;
  size_t cbPulled;  // source bytes moved into the input buffer so far
};

// Steps 4 to 6 of a Read: enciphers every whole chunk the input holds; false on failure.
bool EncipherChunks(EncoderState& s) {
  CStringA chunk, cipher;
  for (;;) {
    const size_t unread = s.in.LeftDataSize();
    // The position is derived, not stored: with 4096 bytes pulled and 1096 unread, 3000 are
    // consumed, and a source of 5000 has 2000 left. cbPulled and the input buffer must therefore
    // be reset together, as Seek does.
    const size_t consumed = s.cbPulled - unread;
    const size_t remaining = s.cbSource > consumed ? s.cbSource - consumed : 0;
    const size_t next = ts::NextPlainChunk(remaining, s.cbBlock);
    // Either all is enciphered or the next chunk is not complete yet; in the second case the bytes
    // stay buffered until the next Read pulls more.
    if (remaining == 0 || unread < next) {
      return true;
    }
    chunk.GetData().assign(s.in.ReadPtr(), next);
    s.in.Consume(next);
    if (s.mode == Jvx::ENCRYPT_ALG_AES256_GCM) {
      // Under one key, GCM must not see the same IV twice, so each chunk takes its IV from the
      // counter, which then moves on by one. The chunk that brings the last word to kMaxGcmChunks
      // already fails, and its cipher text is not handed on.
      const CStringA chunkIv = ts::GcmIvOfCounter(s.counter);
      if (s.pUtil->AES256_Encode_1(chunk, s.key, chunkIv, cipher, 0, s.mode) == 0 ||
          ts::IncCounter(s.counter, 1) == 0 || s.counter[3] >= ts::kMaxGcmChunks) {
        return false;
      }
    } else if (s.mode == Jvx::ENCRYPT_ALG_AES256_CBC) {
      if (s.pUtil->AES256_Encode_1(chunk, s.key, s.iv, cipher, 0, s.mode) == 0) {
        return false;
      }
    } else {
      return false;
    }
    // A partly stored chunk would leave a gap in the encoded stream, so anything less than the
    // full length is a failure.
    if (s.out.AppendFromData(cipher.c_str(), cipher.size()) != cipher.size()) {
      return false;
    }
  }
}

// The decoders' round loop over one piece of encoded input. Each deciphered chunk goes to emit;
// gives FINISHED, NEED_MORE_DATA or DECRYPT_FAILED.
template <class Emit>
Jvx::IToviDecFileStream::DECCode DecodePieces(Jvx::IToviCryptoUtil* pUtil,
                                              Jvx::EncryptAlg mode,
                                              size_t cbMaxEncoded,
                                              const CStringA& key,
                                              const CStringA& iv,
                                              JvxFixSizeBuffer& in,
                                              size_t cbTotal,
                                              size_t& cbConsumed,
                                              const char* pData,
                                              size_t cb,
                                              Emit&& emit) {
  // A null pointer counts as no new data, whatever cb says, which keeps the pointer arithmetic
  // below away from it.
  if (pData == nullptr) {
    cb = 0;
  }
  size_t taken = 0;
  CStringA chunk, plain;
  for (;;) {
    // Tested before any data is looked at: a total of 0 finishes at once, and input beyond the
    // total is ignored.
    if (cbConsumed >= cbTotal) {
      return Jvx::IToviDecFileStream::DECCODE_FINISHED;
    }
    const size_t remaining = cbTotal - cbConsumed;
    // The last piece takes in a short tail, so it can be almost twice cbMaxEncoded. With a maximum
    // of 1040 and 2500 bytes left, the first piece is 1040; the 1460 then left exceed the maximum
    // by only 420, so they form one piece. The encoder has to cut at the same places. Subtracting
    // instead of doubling avoids overflow.
    const size_t next = remaining <= cbMaxEncoded || remaining - cbMaxEncoded < cbMaxEncoded
                            ? remaining
                            : cbMaxEncoded;
    const size_t buffered = in.LeftDataSize();
    // Everything given is kept, so the caller goes on with the bytes that follow and does not
    // repeat these. Less than two maximum pieces can be waiting, and the decoders' buffers hold
    // more than four, so nothing is cut off.
    if (buffered + (cb - taken) < next) {
      in.MergeToLeft();
      in.AppendFromData(pData + taken, cb - taken);
      return Jvx::IToviDecFileStream::DECCODE_NEED_MORE_DATA;
    }
    // Advanced before deciphering, so a failed piece is not tried again; after a failure the
    // decoder needs a Reset.
    cbConsumed += next;
    std::string& c = chunk.GetData();
    // The buffered bytes came first and must be copied out before the Reset. They are fewer than
    // next, because an earlier call found them too few for this same piece.
    c.assign(in.ReadPtr(), buffered);
    in.Reset();
    c.append(pData + taken, next - buffered);
    taken += next - buffered;
    if (mode == Jvx::ENCRYPT_ALG_AES256_CBC || mode == Jvx::ENCRYPT_ALG_AES256_GCM) {
      if (pUtil->AES256_Decode(chunk, key, iv, plain, 0, mode) == 0) {
        return Jvx::IToviDecFileStream::DECCODE_DECRYPT_FAILED;
      }
      emit(plain);
    }
  }
}

}  // namespace

// ---- JvxEncFileStream -----------------------------------------------------------------------

JvxEncFileStream::~JvxEncFileStream() {
  if (m_pFile != nullptr) {
    std::fclose(m_pFile);
  }
  delete m_pOutBuf;
  delete m_pInBuf;
}

int JvxEncFileStream::IsGood() {
  if (m_pFile == nullptr) {
    m_pFile = Jvx::tsio::OpenWide(m_strPath, "rb");
    if (m_pFile == nullptr) {
      return 0;
    }
  }
  if (m_pOutBuf == nullptr) {
    // Eight plain blocks fit the input buffer, so this leaves room for eight enciphered ones and a
    // spare block. Read refills only after the output is drained, so a full round has the whole
    // room.
    m_pOutBuf = ts::NewBuffer(m_uBlockSize + size_t{8} * m_uMaxEncodedChunk);
  }
  if (m_pInBuf == nullptr) {
    m_pInBuf = ts::NewBuffer(size_t{8} * m_uBlockSize);
  }
  return m_pOutBuf != nullptr && m_pInBuf != nullptr ? 1 : 0;
}

int64_t JvxEncFileStream::GetTotalSize() {
  // Read depends on the size stored here to find the last chunk, so call this before the first
  // Read. It is measured anew on each call, and the file should not change in between.
  m_cbSourceSize = static_cast<size_t>(Jvx::tsio::PathFileSize(m_strPath));
  if (m_cbSourceSize == 0) {
    return 0;
  }
  return CalcEncodedSizeForInput(static_cast<int64_t>(m_cbSourceSize));
}

size_t JvxEncFileStream::Read(char* pBuffer, size_t cb) {
  if (m_pOutBuf == nullptr || m_pInBuf == nullptr || m_pFile == nullptr ||
      (pBuffer == nullptr && cb != 0)) {
    return kJvxStreamErrorSize;
  }
  const size_t copied = m_pOutBuf->ReadTo(pBuffer, cb);
  // Once m_bEof is set, the round that set it has also enciphered the rest, so a short or zero
  // count here is the end of the stream.
  if (copied == cb || m_bEof != 0) {
    return copied;
  }
  m_pInBuf->MergeToLeft();
  const size_t n = m_pInBuf->AppendFromFile(m_pFile);
  m_cbRead += n;
  // An empty read is an error only if the file is not at its end and the buffer still had room.
  if (n == 0) {
    if (std::feof(m_pFile)) {
      m_bEof = 1;
    } else if (m_pInBuf->LeftBufferSize() != 0) {
      return kJvxStreamErrorSize;
    }
  }
  // CBC needs a source of more than 16 bytes: 16 is refused, 17 passes.
  if (m_eMode == Jvx::ENCRYPT_ALG_AES256_CBC && m_cbSourceSize <= 16) {
    return kJvxStreamErrorSize;
  }
  EncoderState s{m_pCryptoUtil, m_eMode,   m_uBlockSize, m_strKey,       m_strIv,
                 m_uGcmCounter, *m_pInBuf, *m_pOutBuf,   m_cbSourceSize, m_cbRead};
  if (!EncipherChunks(s)) {
    return kJvxStreamErrorSize;
  }
  return copied + m_pOutBuf->ReadTo(pBuffer + copied, cb - copied);
}

// Supports only a return to the start, offset 0 with origin 0, as needed to send the same data
// again. Any other request gives 1 and changes nothing; success gives 0.
int JvxEncFileStream::Seek(int64_t offset, size_t origin) {
  if (offset != 0 || origin != 0 || m_pFile == nullptr || m_pOutBuf == nullptr ||
      m_pInBuf == nullptr) {
    return 1;
  }
  std::rewind(m_pFile);
  m_pOutBuf->Reset();
  m_pInBuf->Reset();
  // Has to go back to zero along with the input buffer, since EncipherChunks derives its position
  // from the two.
  m_cbRead = 0;
  m_bEof = 0;
  return 0;
}

// ---- JvxEncDataStream -----------------------------------------------------------------------

JvxEncDataStream::~JvxEncDataStream() {
  delete m_pOutBuf;
  delete m_pInBuf;
}

int JvxEncDataStream::IsGood() {
  if (m_pOutBuf == nullptr) {
    m_pOutBuf = ts::NewBuffer(m_uBlockSize + size_t{8} * m_uMaxEncodedChunk);
  }
  if (m_pInBuf == nullptr) {
    m_pInBuf = ts::NewBuffer(size_t{8} * m_uBlockSize);
  }
  return m_pOutBuf != nullptr && m_pInBuf != nullptr ? 1 : 0;
}

int64_t JvxEncDataStream::GetTotalSize() {
  return CalcEncodedSizeForInput(m_llSourceSize);
}

size_t JvxEncDataStream::Read(char* pBuffer, size_t cb) {
  if (m_pOutBuf == nullptr || m_pInBuf == nullptr || m_pSource == nullptr ||
      (pBuffer == nullptr && cb != 0)) {
    return kJvxStreamErrorSize;
  }
  const size_t cbSource = m_llSourceSize > 0 ? static_cast<size_t>(m_llSourceSize) : 0;
  const size_t copied = m_pOutBuf->ReadTo(pBuffer, cb);
  // When the whole source has been taken, the same call also enciphered all of it, so only the
  // output buffer can still hold data. Unlike the file encoder, no end-of-file flag is needed.
  if (copied == cb || m_cbTaken >= cbSource) {
    return copied;
  }
  m_pInBuf->MergeToLeft();
  // Advances by what actually fitted; a source larger than the input buffer is taken over several
  // calls.
  m_cbTaken += m_pInBuf->AppendFromData(m_pSource + m_cbTaken, cbSource - m_cbTaken);
  if (m_eMode == Jvx::ENCRYPT_ALG_AES256_CBC && cbSource <= 16) {
    return kJvxStreamErrorSize;
  }
  EncoderState s{m_pCryptoUtil, m_eMode,   m_uBlockSize, m_strKey, m_strIv,
                 m_uGcmCounter, *m_pInBuf, *m_pOutBuf,   cbSource, m_cbTaken};
  if (!EncipherChunks(s)) {
    return kJvxStreamErrorSize;
  }
  return copied + m_pOutBuf->ReadTo(pBuffer + copied, cb - copied);
}

// As in the file encoder, only a rewind to the start is accepted. The source block is read again,
// so it must still be valid.
int JvxEncDataStream::Seek(int64_t offset, size_t origin) {
  if (offset != 0 || origin != 0 || m_pOutBuf == nullptr || m_pInBuf == nullptr) {
    return 1;
  }
  m_cbTaken = 0;
  m_pOutBuf->Reset();
  m_pInBuf->Reset();
  return 0;
}

// ---- JvxDecFileStream -----------------------------------------------------------------------

JvxDecFileStream::~JvxDecFileStream() {
  CloseFile();
  delete m_pInBuf;
}

int JvxDecFileStream::IsGood() {
  if (m_pFile == nullptr) {
    // Opening with "wb" empties an existing file as soon as the stream is initialised, before any
    // data has been deciphered.
    m_pFile = Jvx::tsio::OpenWide(m_strPath, "wb");
    if (m_pFile == nullptr) {
      return 0;
    }
  }
  if (m_pInBuf == nullptr) {
    m_pInBuf = ts::NewBuffer(size_t{4} * m_uMaxEncodedChunk + m_uBlockSize);
  }
  return m_pInBuf != nullptr ? 1 : 0;
}

// Call with the full encoded length before the first piece of data. DecodePieces needs the total
// to find the last piece, and with a total of 0 it reports the end immediately. It also prepares
// the stream for another run after a failure.
void JvxDecFileStream::Reset(size_t total) {
  m_cbConsumed = 0;
  m_cbTotal = total;
  if (m_pFile != nullptr) {
    std::rewind(m_pFile);
  }
  if (m_pInBuf != nullptr) {
    m_pInBuf->Reset();
  }
}

size_t JvxDecFileStream::Write(char* pData, size_t cb) {
  if (m_pInBuf == nullptr || m_pFile == nullptr) {
    return 0;
  }
  bool wrote = false;
  const DECCode code =
      DecodePieces(m_pCryptoUtil, m_eMode, m_uMaxEncodedChunk, m_strKey, m_strIv, *m_pInBuf,
                   m_cbTotal, m_cbConsumed, pData, cb, [&](const CStringA& plain) {
                     if (!plain.empty()) {
                       std::fwrite(plain.c_str(), 1, plain.size(), m_pFile);
                       wrote = true;
                     }
                   });
  // One flush per call, and none when the input was merely buffered.
  if (wrote) {
    std::fflush(m_pFile);
  }
  // cb means the input was accepted, not that text has reached the file: a piece may still be
  // waiting in the buffer. Zero reports a failed decipherment.
  return code == DECCODE_DECRYPT_FAILED ? 0 : cb;
}

// Does the same decoding as Write but appends the text to output, which is not cleared first. Both
// share the buffer and the position, so alternating between them would split the text between file
// and string.
Jvx::IToviDecFileStream::DECCode JvxDecFileStream::DecryptData(char* pData,
                                                               size_t cb,
                                                               CStringA& output) {
  if (m_pInBuf == nullptr) {
    return DECCODE_DECRYPT_FAILED;
  }
  return DecodePieces(m_pCryptoUtil, m_eMode, m_uMaxEncodedChunk, m_strKey, m_strIv, *m_pInBuf,
                      m_cbTotal, m_cbConsumed, pData, cb,
                      [&](const CStringA& plain) { output.GetData().append(plain.GetCData()); });
}

// Can be called repeatedly, and the destructor calls it as well. Afterwards Write returns 0, while
// DecryptData still works because it does not use the file.
void JvxDecFileStream::CloseFile() {
  if (m_pFile != nullptr) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
  }
}

// ---- JvxDecMemStream ------------------------------------------------------------------------

JvxDecMemStream::~JvxDecMemStream() {
  delete m_pInBuf;
}

int JvxDecMemStream::IsGood() {
  if (m_pInBuf == nullptr) {
    // Under two maximum pieces can wait for completion, so four leave ample room for the append in
    // DecodePieces.
    m_pInBuf = ts::NewBuffer(size_t{4} * m_uMaxEncodedChunk + m_uBlockSize);
  }
  return m_pInBuf != nullptr ? 1 : 0;
}

// Needed before each new run: it sets the encoded length that marks the end and drops bytes left
// from the run before.
void JvxDecMemStream::Reset(size_t total) {
  m_cbConsumed = 0;
  m_cbTotal = total;
  if (m_pInBuf != nullptr) {
    m_pInBuf->Reset();
  }
}

// There is no file behind this decoder, so nothing is consumed and the result is 0; callers use
// DecryptData.
size_t JvxDecMemStream::Write(char*, size_t) {
  Jvx::tslog::Error(__FILE__, __LINE__,
                    "JvxDecMemStream::Write JvxDecMemStream only do decryption ");
  return 0;
}

// Feed consecutive pieces of any size until FINISHED comes back. On NEED_MORE_DATA the input has
// been kept, and output may already have gained text from pieces completed in the same call. A
// missing buffer is reported as a failed decipherment.
Jvx::IToviDecFileStream::DECCode JvxDecMemStream::DecryptData(char* pData,
                                                              size_t cb,
                                                              CStringA& output) {
  if (m_pInBuf == nullptr) {
    return DECCODE_DECRYPT_FAILED;
  }
  return DecodePieces(m_pCryptoUtil, m_eMode, m_uMaxEncodedChunk, m_strKey, m_strIv, *m_pInBuf,
                      m_cbTotal, m_cbConsumed, pData, cb,
                      [&](const CStringA& plain) { output.GetData().append(plain.GetCData()); });
}
