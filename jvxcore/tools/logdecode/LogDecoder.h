#pragma once
// Reads an encrypted troubleshooting log with the receiver's private key: the header, the
// session key it carries, and the plain text of every block. Blocks are walked here on their
// own (not through the library's reader) so that a damaged block can be named by its offset.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jvxkit/KCryptorLogMeta.h"

namespace jvxlogdecode {

struct DecodedLog {
  std::string header;               // the header text as stored
  kcryptor::MetaData_s meta;        // parsed from it
  size_t blocks = 0;                // blocks that gave text
  std::string text;                 // the plain text of those blocks, in order
  std::vector<std::string> errors;  // one line per damaged block or a stop; empty when sound
};

// The private key as a PEM text or as base64 of its SEC1 DER form; empty when it is neither.
std::string ReceiverKeyFromText(const std::string& keyText);

// Decodes the bytes of a log file. False when nothing could be decoded at all (no header, no
// session key); damaged blocks are listed in errors and their text is left out.
bool DecodeLog(const std::string& fileBytes,
               const std::string& receiverPrivateKeyB64,
               DecodedLog& out,
               std::string& error);

bool DecodeLogFile(const std::string& path,
                   const std::string& receiverPrivateKeyB64,
                   DecodedLog& out,
                   std::string& error);

}  // namespace jvxlogdecode
