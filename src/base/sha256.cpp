/*
 * Computes a SHA-256 digest in one call to OpenSSL's EVP interface, keeping no state between
 * calls.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

namespace tavrin {

std::array<uint8_t, 32> sha256(std::string_view bytes) {
  std::array<uint8_t, 32> out{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

}  // namespace tavrin
