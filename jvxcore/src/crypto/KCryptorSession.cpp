/*
 * Agrees on a session key with a peer and turns PEM keys into the text form the session stores.
 * With no ciphered key in the session, MakeSession creates a session key and has it ciphered and
 * signed for the peer; otherwise it recovers the key from the stored cipher and signature. The
 * session holds keys as text, which are decoded to binary just for the exchange calls. A result of
 * 0 reports failure.
 */
#include "jvxkit/KCryptorSession.h"

#include <string>

#include "jvxkit/JvxCryptoCore.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxSensitiveString.h"

namespace kcryptor {

namespace {

constexpr auto kEc = Jvx::IToviCryptoUtil::ENCRYPT_ALGORITHM_EC;

// Decodes base64 into out; an undecodable text leaves out empty.
void Decode(JvxCryptoUtil& util, const Jvx::CStringA& text, Jvx::CStringA& out) {
  out.clear();
  if (!text.empty() && util.HexToBin(text, out) == 0) {
    out.clear();
  }
}

bool IsBlank(char ch) {
  return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
}

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b]))
    ++b;
  while (e > b && IsBlank(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

bool IsBodyChar(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
         ch == '+' || ch == '/' || ch == '=' || IsBlank(ch);
}

}  // namespace

int MakeSession(const PeerDescription_s* pPeer, SessionInfo_s& session) {
  if (pPeer == nullptr || pPeer->publicKey.empty() || pPeer->type != 0) {
    return 0;
  }
  JvxCryptoUtil util;
  Jvx::CSensitiveStringA ownPrivate;
  if (!session.privateKey.empty()) {
    Decode(util, session.privateKey, ownPrivate);
  } else {
    // The new pair is written back into the session, so a later call with the same session reuses
    // it. It stays there even when a later step returns 0.
    Jvx::CStringA pub;
    if (util.GenerateKeyPairs(kEc, pub, ownPrivate, 2048) == 1) {
      util.DoHex(pub, session.publicKey);
      util.DoHex(ownPrivate, session.privateKey);
    } else {
      ownPrivate.clear();
    }
  }
  Jvx::CStringA peerKey;
  Decode(util, pPeer->publicKey, peerKey);
  if (ownPrivate.empty() || peerKey.empty()) {
    return 0;
  }

  if (session.cipheredKey.empty()) {
    Jvx::CSensitiveStringA sessionKey;
    Jvx::CStringA cipher, signature;
    if (util.GenerateAES256Key(sessionKey) == 0 ||
        util.ExchangeKey_HandleRequest(kEc, ownPrivate, peerKey, sessionKey, cipher, signature) ==
            0) {
      return 0;
    }
    // The session gets these values only after both calls succeeded, so a failure leaves
    // cipheredKey empty and a retry takes this branch again.
    util.DoHex(sessionKey, session.sessionKey);
    util.DoHex(cipher, session.cipheredKey);
    util.DoHex(signature, session.keySignature);
    return 1;
  }
  if (session.keySignature.empty()) {
    return 0;
  }
  Jvx::CStringA cipher, signature;
  Jvx::CSensitiveStringA sessionKey;
  Decode(util, session.cipheredKey, cipher);
  Decode(util, session.keySignature, signature);
  if (util.ExchangeKey_HandleResponse(kEc, ownPrivate, peerKey, cipher, signature, sessionKey) ==
      0) {
    return 0;
  }
  util.DoHex(sessionKey, session.sessionKey);
  return 1;
}

int ConvertPEMPublicKeyToHex(const Jvx::CStringA& pem, Jvx::CStringA& out) {
  if (pem.empty()) {
    return 0;
  }
  static const char* const kForms[3][2] = {
      {"-----BEGIN PUBLIC KEY-----", "-----END PUBLIC KEY-----"},
      {"-----BEGIN RSA PUBLIC KEY-----", "-----END RSA PUBLIC KEY-----"},
      {"-----BEGIN EC PUBLIC KEY-----", "-----END EC PUBLIC KEY-----"},
  };
  const std::string text = Trim(pem.GetCData());
  int form = -1;
  bool anyEnd = false;
  for (int i = 0; i < 3; ++i) {
    // The first form in table order wins. The plain marker is not a substring of the RSA or EC
    // one, so the labels cannot be confused.
    if (form < 0 && text.find(kForms[i][0]) != std::string::npos) {
      form = i;
    }
    anyEnd = anyEnd || text.find(kForms[i][1]) != std::string::npos;
  }
  if (form < 0 || !anyEnd) {
    return 0;
  }
  const std::string begin = kForms[form][0];
  const size_t bodyStart = text.find(begin) + begin.size();
  // The end marker must be of the same form and follow its begin marker: BEGIN EC closed by END
  // RSA passes the anyEnd test but stops here.
  const size_t bodyEnd = text.find(kForms[form][1], bodyStart);
  if (bodyEnd == std::string::npos) {
    return 0;
  }
  const std::string body = Trim(text.substr(bodyStart, bodyEnd - bodyStart));
  // At least 50 characters must remain, counting line breaks inside the body.
  if (body.size() <= 49) {
    return 0;
  }
  for (char ch : body) {
    if (!IsBodyChar(ch)) {
      return 0;
    }
  }
  std::string point;
  // The parser gets the whole original PEM; the trimmed body served only for the checks above.
  if (!Jvx::crypto::EcPublicPemToPoint(pem.GetCData(), point)) {
    return 0;
  }
  JvxCryptoUtil util;
  return util.DoHex(Jvx::CStringA(point), out);
}

int ConvertPEMPrivateKeyToHex(const Jvx::CStringA& pem, Jvx::CStringA& out) {
  Jvx::CSensitiveStringA der;
  if (pem.empty() || !Jvx::crypto::EcPrivatePemToDer(pem.GetCData(), der.GetData())) {
    return 0;
  }
  JvxCryptoUtil util;
  return util.DoHex(der, out);
}

}  // namespace kcryptor
