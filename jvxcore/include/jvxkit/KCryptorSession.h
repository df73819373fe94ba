#pragma once
// The session key of an encrypted troubleshooting log: the writer makes its own EC (P-521) key
// pair and a 32-byte session key, encrypts the key for a receiver and signs it; the receiver
// gets the key back from the values the log keeps. Every value is standard base64 text.

#include <cstdint>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace kcryptor {

struct PeerDescription_s {
  uint32_t type = 0;        // only 0 is accepted
  Jvx::CStringA publicKey;  // base64 of the 133-byte uncompressed P-521 point
};

struct SessionInfo_s {
  Jvx::CStringA sessionKey;    // the 32-byte session key
  Jvx::CStringA cipheredKey;   // the session key encrypted for the receiver
  Jvx::CStringA keySignature;  // the sender's ECDSA signature over SHA-256 of cipheredKey
  Jvx::CStringA publicKey;     // the sender's own public key
  Jvx::CStringA privateKey;    // the sender's own private key (SEC1 DER)
};

// Sender's side (empty cipheredKey): makes the own key pair when privateKey is empty, draws the
// session key and fills the session. Receiver's side (cipheredKey and keySignature set, own
// private key, sender's public key as the peer): checks the signature and recovers sessionKey.
JVXCORE_API int MakeSession(const PeerDescription_s* pPeer, SessionInfo_s& session);

// PEM SubjectPublicKeyInfo of a P-521 key -> base64 of its uncompressed point (180 characters).
JVXCORE_API int ConvertPEMPublicKeyToHex(const Jvx::CStringA& pem, Jvx::CStringA& out);
// PEM private P-521 key (no password) -> base64 of its SEC1 DER encoding.
JVXCORE_API int ConvertPEMPrivateKeyToHex(const Jvx::CStringA& pem, Jvx::CStringA& out);

}  // namespace kcryptor
