// Key pairs, RSA-OAEP and the signed key exchange, on OpenSSL 3's EVP_PKEY interfaces.

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>

#include "crypto/CryptoInternal.h"
#include "jvxkit/JvxCryptoCore.h"

namespace Jvx::crypto {

namespace {

// Largest encoding PrivateDerOf and PublicDerOf hand out. A 4096-bit RSA private key takes about
// 2.3 KB and fits; an 8192-bit one takes about 4.6 KB, so GenerateKeyPair fails for it after the
// key has been made.
constexpr size_t kMaxKeyEncoding = 4096;
// Bound on the sizes OpenSSL reports, tested before a buffer is allocated. An RSA result is as
// long as the modulus, so 1024 bytes admits keys up to 8192 bits.
constexpr size_t kMaxCipher = 1024;
// Uncompressed P-521 point: one form byte 4, then x and y. 521 bits round up to 66 bytes, and 1 +
// 2 * 66 = 133.
constexpr size_t kEcPointSize = 133;
constexpr char kCurve[] = "P-521";

struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};

// The error queue is per thread; failures here are reported by results, so none is left behind
// for an unrelated caller to find.
struct ClearErrorsOnExit {
  // As the first local of a function this runs last, so errors queued while keys and contexts are
  // released are cleared too. It empties the thread's whole queue, including entries from before
  // the call.
  ~ClearErrorsOnExit() { ERR_clear_error(); }
};

// Null gives false, so a failed parse can be passed straight in. The same curve goes by a NIST and
// a SEC name, hence two comparisons.
bool IsP521(EVP_PKEY* pkey) {
  if (pkey == nullptr || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_EC) {
    return false;
  }
  char name[64] = {};
  size_t cb = 0;
  if (EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof(name), &cb) !=
      1) {
    return false;
  }
  return std::strcmp(name, "P-521") == 0 || std::strcmp(name, "secp521r1") == 0;
}

PkeyPtr ReadRsaPrivate(std::string_view der) {
  // The decoder takes a long, which is 32 bits on Windows while size_t can be 64; a larger size
  // would not survive the cast below.
  if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) {
    return nullptr;
  }
  // The decoder moves this pointer past what it read, so it gets a local one.
  const unsigned char* p = Bytes(der);
  PkeyPtr pkey(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) {
    return nullptr;
  }
  return pkey;
}

PkeyPtr ReadRsaPublic(std::string_view der) {
  if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) {
    return nullptr;
  }
  const unsigned char* p = Bytes(der);
  PkeyPtr pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) {
    return nullptr;
  }
  return pkey;
}

// Takes the DER that PrivateDerOf writes for EC keys. IsP521 covers both a failed parse and a key
// on another curve.
PkeyPtr ReadEcPrivate(std::string_view der) {
  if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) {
    return nullptr;
  }
  const unsigned char* p = Bytes(der);
  PkeyPtr pkey(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size())));
  if (!IsP521(pkey.get())) {
    return nullptr;
  }
  return pkey;
}

// A bare point does not name its curve, so P-521 is supplied beside it. Only the uncompressed form
// passes; a compressed point (1 + 66 = 67 bytes) gives null.
PkeyPtr ReadEcPoint(std::string_view point) {
  if (point.size() != kEcPointSize || point[0] != 4) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  // The builder keeps pointers to the curve name and the point until OSSL_PARAM_BLD_to_param
  // copies them, so both must stay alive up to that call.
  if (!bld ||
      OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                       point.size()) != 1) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  PkeyPtr pkey(raw);
  // fromdata decodes the point on the curve; a check makes the refusal of junk explicit.
  PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) {
    return nullptr;
  }
  return pkey;
}

// The size and form tests match those in ReadEcPoint, so a point stored here has the shape that
// function expects. On failure out is not touched.
bool EcPointOf(EVP_PKEY* pkey, std::string& out) {
  unsigned char* raw = nullptr;
  size_t cb = EVP_PKEY_get1_encoded_public_key(pkey, &raw);
  if (cb == 0 || raw == nullptr) {
    OPENSSL_free(raw);
    return false;
  }
  bool ok = cb == kEcPointSize && raw[0] == 4;
  if (ok) {
    out.assign(reinterpret_cast<char*>(raw), cb);
  }
  OPENSSL_free(raw);
  return ok;
}

// DER of the key's own private form (PKCS#1 for RSA, SEC1 for EC).
bool PrivateDerOf(EVP_PKEY* pkey, std::string& out) {
  unsigned char* raw = nullptr;
  int cb = i2d_PrivateKey(pkey, &raw);
  if (cb <= 0 || raw == nullptr) {
    return false;
  }
  bool ok = static_cast<size_t>(cb) <= kMaxKeyEncoding;
  if (ok) {
    out.assign(reinterpret_cast<char*>(raw), static_cast<size_t>(cb));
  }
  // These bytes are a private key, so they are zeroed before the release, also when the encoding
  // was too long to hand out.
  OPENSSL_clear_free(raw, static_cast<size_t>(cb));
  return ok;
}

bool PublicDerOf(EVP_PKEY* pkey, std::string& out) {
  unsigned char* raw = nullptr;
  int cb = i2d_PUBKEY(pkey, &raw);
  if (cb <= 0 || raw == nullptr) {
    return false;
  }
  bool ok = static_cast<size_t>(cb) <= kMaxKeyEncoding;
  if (ok) {
    out.assign(reinterpret_cast<char*>(raw), static_cast<size_t>(cb));
  }
  OPENSSL_free(raw);
  return ok;
}

// Both directions come through here because hash and mask function must agree; changing them makes
// existing cipher text unreadable. With SHA-1 a message may be the modulus size less 2 * 20 + 2
// bytes: 256 - 42 = 214 for a 2048-bit key.
bool SetOaep(EVP_PKEY_CTX* ctx) {
  return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) == 1;
}

bool OaepEncrypt(EVP_PKEY* pub, std::string_view data, std::string& out) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pub, nullptr));
  size_t cb = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !SetOaep(ctx.get()) ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &cb, Bytes(data), data.size()) != 1 || cb > kMaxCipher) {
    return false;
  }
  std::string cipher(cb, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), MutableBytes(cipher), &cb, Bytes(data), data.size()) != 1) {
    return false;
  }
  cipher.resize(cb);
  out.swap(cipher);
  return true;
}

bool OaepDecrypt(EVP_PKEY* priv, std::string_view cipher, std::string& out) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, priv, nullptr));
  size_t cb = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || !SetOaep(ctx.get()) ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &cb, Bytes(cipher), cipher.size()) != 1 ||
      cb > kMaxCipher) {
    return false;
  }
  // The size query gives an upper bound, not the message length, so the string is cut down after
  // the second call.
  std::string plain(cb, '\0');
  // Declared after the string and so destroyed before it, while there is still a buffer to clear.
  WipeOnExit wipe(plain);
  if (EVP_PKEY_decrypt(ctx.get(), MutableBytes(plain), &cb, Bytes(cipher), cipher.size()) != 1) {
    return false;
  }
  plain.resize(cb);
  out.swap(plain);
  return true;
}

// Signs SHA-256 of the cipher: PKCS#1 v1.5 for RSA, DER ECDSA for EC.
bool SignDigestOf(EVP_PKEY* own, std::string_view cipher, std::string& out) {
  std::string digest;
  if (!Sha256(cipher, digest)) {
    return false;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1) {
    return false;
  }
  // Padding is an RSA setting; an EC context would refuse it.
  if (EVP_PKEY_get_base_id(own) == EVP_PKEY_RSA &&
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    return false;
  }
  size_t cb = 0;
  // EVP_PKEY_sign expects a finished digest and does no hashing. Naming SHA-256 lets RSA put the
  // hash identifier into the signed block.
  if (EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &cb, Bytes(digest), digest.size()) != 1 ||
      cb > kMaxCipher) {
    return false;
  }
  std::string sig(cb, '\0');
  if (EVP_PKEY_sign(ctx.get(), MutableBytes(sig), &cb, Bytes(digest), digest.size()) != 1) {
    return false;
  }
  // The two integers in a DER ECDSA signature vary in length. For P-521 the query reports the
  // maximum, 139 bytes, and the actual signature can be shorter.
  sig.resize(cb);
  out.swap(sig);
  return true;
}

// Only a verification that reports a valid signature counts; errors (negative results) do not.
bool VerifyDigestOf(EVP_PKEY* peer, std::string_view cipher, std::string_view sig) {
  std::string digest;
  if (!Sha256(cipher, digest)) {
    return false;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, peer, nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) {
    return false;
  }
  // Padding and digest must mirror SignDigestOf; if one side changes alone, good signatures stop
  // verifying.
  if (EVP_PKEY_get_base_id(peer) == EVP_PKEY_RSA &&
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    return false;
  }
  return EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_verify(ctx.get(), Bytes(sig), sig.size(), Bytes(digest), digest.size()) == 1;
}

// ECDH secret; its first 48 bytes give the AES-256-CBC key and IV of the exchange.
bool EcdhSecret(EVP_PKEY* own, EVP_PKEY* peer, std::string& secret) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  size_t cb = 0;
  // A P-521 secret is 66 bytes long. The floor of 48 is what lets the callers cut out bytes 0 to
  // 31 and 32 to 47 without a check of their own.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &cb) != 1 || cb < 48 || cb > kMaxCipher) {
    return false;
  }
  std::string s(cb, '\0');
  WipeOnExit wipe(s);
  if (EVP_PKEY_derive(ctx.get(), MutableBytes(s), &cb) != 1 || cb < 48) {
    return false;
  }
  s.resize(cb);
  secret.swap(s);
  return true;
}

}  // namespace

// The public half is SubjectPublicKeyInfo DER for RSA but the bare 133-byte point for EC, matching
// what ReadRsaPublic and ReadEcPoint take. rsaBits has no effect for EC. Both outputs change only
// after both encodings have succeeded.
bool GenerateKeyPair(int alg, int rsaBits, std::string& pub, std::string& priv) {
  ClearErrorsOnExit clear;
  if (alg != kAlgRsa && alg != kAlgEc) {
    return false;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, alg == kAlgRsa ? "RSA" : "EC", nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) {
    return false;
  }
  if (alg == kAlgRsa) {
    if (rsaBits <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), rsaBits) != 1) {
      return false;
    }
  } else if (EVP_PKEY_CTX_set_group_name(ctx.get(), kCurve) != 1) {
    return false;
  }
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &raw) != 1) {
    return false;
  }
  PkeyPtr pkey(raw);
  std::string pubOut;
  std::string privOut;
  WipeOnExit wipe(privOut);
  bool ok = alg == kAlgRsa ? PublicDerOf(pkey.get(), pubOut) : EcPointOf(pkey.get(), pubOut);
  if (!ok || !PrivateDerOf(pkey.get(), privOut)) {
    return false;
  }
  pub.swap(pubOut);
  priv.swap(privOut);
  return true;
}

// The message must fit into one RSA block, as nothing is split; a longer one fails and out keeps
// its value.
bool RsaOaepEncrypt(std::string_view data, std::string_view pubDer, std::string& out) {
  ClearErrorsOnExit clear;
  PkeyPtr pub = ReadRsaPublic(pubDer);
  return !data.empty() && pub && OaepEncrypt(pub.get(), data, out);
}

bool RsaOaepDecrypt(std::string_view cipher, std::string_view privDer, std::string& out) {
  ClearErrorsOnExit clear;
  PkeyPtr priv = ReadRsaPrivate(privDer);
  return !cipher.empty() && priv && OaepDecrypt(priv.get(), cipher, out);
}

// The signature covers the cipher rather than the data, so the receiver can check it before
// decrypting. RSA encrypts to the peer's key, EC uses the shared secret. Both outputs are set
// together at the end, or not at all.
bool ExchangeRequest(int alg,
                     std::string_view ownPriv,
                     std::string_view peerPub,
                     std::string_view data,
                     std::string& cipher,
                     std::string& signature) {
  ClearErrorsOnExit clear;
  if (ownPriv.empty() || peerPub.empty() || data.empty()) {
    return false;
  }
  std::string c;
  std::string sig;
  // Declared outside the branches because the signing step after them needs the same key.
  PkeyPtr own;
  if (alg == kAlgRsa) {
    own = ReadRsaPrivate(ownPriv);
    PkeyPtr peer = ReadRsaPublic(peerPub);
    if (!own || !peer || !OaepEncrypt(peer.get(), data, c)) {
      return false;
    }
  } else if (alg == kAlgEc) {
    own = ReadEcPrivate(ownPriv);
    PkeyPtr peer = ReadEcPoint(peerPub);
    std::string secret;
    WipeOnExit wipe(secret);
    if (!own || !peer || !EcdhSecret(own.get(), peer.get(), secret) ||
        data.size() + 15 > kMaxCipher ||
        !AesCbcEncrypt(data, std::string_view(secret).substr(0, 32),
                       std::string_view(secret).substr(32, 16), c)) {
      return false;
    }
  } else {
    return false;
  }
  if (!SignDigestOf(own.get(), c, sig)) {
    return false;
  }
  cipher.swap(c);
  signature.swap(sig);
  return true;
}

// Counterpart of ExchangeRequest: peerPub checks the signature and ownPriv opens the cipher. For
// EC both sides reach the same secret, each from its own private key and the other's point.
bool ExchangeResponse(int alg,
                      std::string_view ownPriv,
                      std::string_view peerPub,
                      std::string_view cipher,
                      std::string_view signature,
                      std::string& data) {
  ClearErrorsOnExit clear;
  if (ownPriv.empty() || peerPub.empty() || cipher.empty() || signature.empty()) {
    return false;
  }
  if (alg == kAlgRsa) {
    PkeyPtr own = ReadRsaPrivate(ownPriv);
    PkeyPtr peer = ReadRsaPublic(peerPub);
    // The order of the && terms matters: decryption runs only once the signature has matched.
    return own && peer && VerifyDigestOf(peer.get(), cipher, signature) &&
           OaepDecrypt(own.get(), cipher, data);
  }
  if (alg == kAlgEc) {
    PkeyPtr own = ReadEcPrivate(ownPriv);
    PkeyPtr peer = ReadEcPoint(peerPub);
    if (!own || !peer || cipher.size() + 16 > kMaxCipher) {
      return false;
    }
    // The signature is checked before anything is decrypted.
    if (!VerifyDigestOf(peer.get(), cipher, signature)) {
      return false;
    }
    std::string secret;
    WipeOnExit wipe(secret);
    return EcdhSecret(own.get(), peer.get(), secret) &&
           AesCbcDecrypt(cipher, std::string_view(secret).substr(0, 32),
                         std::string_view(secret).substr(32, 16), data);
  }
  return false;
}

bool EcPublicPemToPoint(const std::string& pem, std::string& point) {
  ClearErrorsOnExit clear;
  if (pem.empty() || pem.size() > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  // The memory BIO reads the bytes of pem in place, so pem must stay unchanged until the key is
  // parsed. Its length is an int, hence the INT_MAX test.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) {
    return false;
  }
  PkeyPtr pkey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  return IsP521(pkey.get()) && EcPointOf(pkey.get(), point);
}

// PKCS#8 and SEC1 PEM both come out in the one DER form of PrivateDerOf, which ReadEcPrivate can
// take.
bool EcPrivatePemToDer(const std::string& pem, std::string& der) {
  ClearErrorsOnExit clear;
  if (pem.empty() || pem.size() > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) {
    return false;
  }
  // An empty password: an encrypted PEM key fails instead of prompting on a terminal.
  static char kNoPassword[] = "";
  PkeyPtr pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, kNoPassword));
  return IsP521(pkey.get()) && PrivateDerOf(pkey.get(), der);
}

}  // namespace Jvx::crypto
