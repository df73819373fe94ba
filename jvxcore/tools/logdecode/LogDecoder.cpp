/*
 * Turns the bytes of an encrypted log into plain text in one pass over a buffer that holds the
 * whole file. A 4-byte length and a header come first; the header's fields and the receiver's
 * private key give the session key, from which one file key and IV are derived for all blocks.
 * Each block is then deciphered, decompressed and appended to the text. Failures before the first
 * block set error and return false, while trouble in a block adds a line to out.errors and the
 * result stays true.
 */
#include "LogDecoder.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/KCryptorSession.h"

using Jvx::CStringA;

namespace jvxlogdecode {

namespace {

// Bounds the length read from the file before that many bytes are copied and parsed.
constexpr size_t kMaxHeader = 64 * 1024;
// The writer's session keys are AES-256 keys.
constexpr size_t kSessionKeyBytes = 32;

// Reads four bytes with the lowest first, so 01 02 00 00 gives 513. The caller must make sure that
// four bytes exist at that offset. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended into the higher bits.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  }
  return v;
}

std::string At(size_t index, size_t offset) {
  std::ostringstream os;
  os << "block " << index << " at offset " << offset << ": ";
  return os.str();
}

}  // namespace

// PEM text is converted by the library. Other text loses its spaces and line breaks and is decoded
// only as a check: the cleaned text is returned, not the decoded bytes.
std::string ReceiverKeyFromText(const std::string& keyText) {
  CStringA out;
  if (keyText.find("-----BEGIN") != std::string::npos) {
    return kcryptor::ConvertPEMPrivateKeyToHex(CStringA(keyText), out) == 1 ? out.GetCData() : "";
  }
  std::string b64;
  for (char ch : keyText) {
    if (ch != '\n' && ch != '\r' && ch != ' ' && ch != '\t') {
      b64.push_back(ch);
    }
  }
  CStringA der;
  return Jvx::GetProcessCryptoUtil().HexToBin(CStringA(b64), der) == 1 ? b64 : "";
}

bool DecodeLog(const std::string& bytes,
               const std::string& receiverPrivateKeyB64,
               DecodedLog& out,
               std::string& error) {
  // Clears results from an earlier call, so a reused object does not mix two logs.
  out = DecodedLog();
  if (bytes.size() < 4) {
    error = "too short for a header length";
    return false;
  }
  const uint32_t headerLen = Le32(bytes, 0);
  // The size check above keeps the subtraction from wrapping. A file of 100 bytes allows a header
  // of at most 96.
  if (headerLen == 0 || headerLen > kMaxHeader || headerLen > bytes.size() - 4) {
    error = "header length " + std::to_string(headerLen) + " does not fit the file";
    return false;
  }
  // Stored before parsing, so the header text is available to the caller even when it does not
  // parse.
  out.header.assign(bytes, 4, headerLen);
  if (kcryptor::ParseLogMetaData(CStringA(out.header), out.meta) != 1) {
    error = "header does not parse";
    return false;
  }

  kcryptor::PeerDescription_s sender;
  sender.publicKey = out.meta.loggerInfo;
  kcryptor::SessionInfo_s session;
  session.cipheredKey = out.meta.cipheredPassword;
  session.keySignature = out.meta.cipherSignature;
  session.privateKey = CStringA(receiverPrivateKeyB64);
  // Another receiver's key yields another shared secret, and its cipher text still unpads
  // now and then: only a key of the writer's length is the session key.
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  // Decoded just to measure its length; the key derivation below hashes session.sessionKey as
  // MakeSession returned it.
  Jvx::CSensitiveStringA rawKey;
  if (kcryptor::MakeSession(&sender, session) != 1 || session.sessionKey.empty() ||
      util.HexToBin(session.sessionKey, rawKey) != 1 ||
      rawKey.GetCData().size() != kSessionKeyBytes) {
    error = "the session key does not open with this receiver key (or its signature is wrong)";
    return false;
  }

  Jvx::CSensitiveStringA key, digest;
  // The file key is the SHA-256 of the session key, and the IV is the first 16 bytes of the
  // SHA-256 of that file key, 16 being the AES block size.
  if (util.DoSha256(session.sessionKey, key) == 0 || util.DoSha256(key, digest) == 0) {
    error = "cannot derive the file key";
    return false;
  }
  const CStringA iv(digest.GetCData().substr(0, 16));

  size_t pos = 4 + size_t{headerLen};
  // index counts damaged blocks as well, so it can run ahead of out.blocks, which counts only
  // those that gave text.
  for (size_t index = 0; pos < bytes.size(); ++index) {
    JvxCompressEncBlockHead head;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
    const size_t left = bytes.size() - pos;
    if (left < JvxCompressEncBlockHead::kHeadLen) {
      out.errors.push_back(At(index, pos) + "cut off inside the block head");
      // Without a complete and valid head there is no length to find the next block by, so the
      // walk ends here; text gathered so far is kept.
      break;
    }
    if (head.FeedWith(p, JvxCompressEncBlockHead::kHeadLen) != 1) {
      out.errors.push_back(At(index, pos) + "not a block head");
      break;
    }
    const size_t bodyAt = pos + JvxCompressEncBlockHead::kHeadLen;
    // Comparing with the bytes left avoids adding an announced length to an offset, and the check
    // on left above keeps the subtraction from wrapping.
    if (head.GetDataLen() > bytes.size() - bodyAt) {
      out.errors.push_back(At(index, pos) + "body cut off (" + std::to_string(head.GetDataLen()) +
                           " bytes announced, " + std::to_string(bytes.size() - bodyAt) + " left)");
      break;
    }
    const CStringA cipher(bytes.substr(bodyAt, head.GetDataLen()));
    // Moves on before deciphering, so that continue goes to the next block. The messages below
    // therefore compute this block's start from bodyAt.
    pos = bodyAt + head.GetDataLen();
    CStringA packed;
    if (util.AES256_Decode(cipher, key, iv, packed, 0, Jvx::ENCRYPT_ALG_AES256_CBC) == 0) {
      out.errors.push_back(At(index, bodyAt - JvxCompressEncBlockHead::kHeadLen) +
                           "does not decipher");
      // Each block is deciphered from the same key and IV, independent of its neighbours, so a
      // damaged one can be skipped.
      continue;
    }
    unsigned char* pText = nullptr;
    uint32_t cbText = 0;
    if (util.GZIP_Decompress(reinterpret_cast<const unsigned char*>(packed.c_str()),
                             static_cast<uint32_t>(packed.size()), pText, cbText) == 0) {
      out.errors.push_back(At(index, bodyAt - JvxCompressEncBlockHead::kHeadLen) +
                           "does not decompress");
      continue;
    }
    out.text.append(reinterpret_cast<const char*>(pText), cbText);
    // The library allocated this buffer, so it goes back through the matching call once its text
    // has been copied.
    util.GZIP_FreeBuff(pText, cbText);
    ++out.blocks;
  }
  // True even when blocks were damaged or there were none; callers must look at out.errors as
  // well.
  return true;
}

bool DecodeLogFile(const std::string& path,
                   const std::string& receiverPrivateKeyB64,
                   DecodedLog& out,
                   std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeLog(bytes, receiverPrivateKeyB64, out, error);
}

}  // namespace jvxlogdecode
