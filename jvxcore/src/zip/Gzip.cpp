#include <zlib.h>

#include <climits>
#include <cstring>

#include "jvxkit/JvxZip.h"

namespace Jvx::gzip {

bool Compress(std::string_view in, std::string& out) {
  if (in.empty() || in.size() > UINT_MAX) {
    return false;
  }
  z_stream zs;
  std::memset(&zs, 0, sizeof(zs));
  // Window bits 31: a gzip wrapper with zlib's default header around a 32 KiB window.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  // deflateBound covers the whole member, header and trailer included, for any input.
  std::string buffer(deflateBound(&zs, static_cast<uLong>(in.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
  zs.avail_out = static_cast<uInt>(buffer.size());
  const int rc = deflate(&zs, Z_FINISH);
  const size_t cbOut = zs.total_out;
  if (deflateEnd(&zs) != Z_OK || rc != Z_STREAM_END) {
    return false;
  }
  buffer.resize(cbOut);
  out.swap(buffer);
  return true;
}

bool Decompress(std::string_view in, std::string& out, size_t cbMax) {
  if (in.empty() || in.size() > UINT_MAX) {
    return false;
  }
  z_stream zs;
  std::memset(&zs, 0, sizeof(zs));
  // Window bits 47: a zlib or a gzip header is recognised.
  if (inflateInit2(&zs, 47) != Z_OK) {
    return false;
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string result;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof(chunk);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      break;  // also Z_BUF_ERROR: the input ended before the stream did
    }
    const size_t cb = sizeof(chunk) - zs.avail_out;
    if (cb > cbMax - result.size()) {
      rc = Z_MEM_ERROR;
      break;
    }
    result.append(chunk, cb);
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    return false;
  }
  out.swap(result);
  return true;
}

}  // namespace Jvx::gzip
