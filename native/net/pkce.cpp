/*
 * Makes the random and hashed strings for a sign-in with PKCE. makePkce draws the verifier,
 * derives the challenge from it and draws the state separately, so the state reveals nothing about
 * the verifier.
 */
#include "net/pkce.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

#include "common/base64.h"

namespace lumeno::net {

std::string base64UrlNoPad(std::string_view bytes) {
  std::string text = base64Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

// Hashes the verifier's text, not the bytes it was made from, because the server repeats the hash
// over the text it receives. The 32 digest bytes give 44 base64 characters, and 43 without the
// '='.
std::string pkceChallenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64UrlNoPad(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string randomBase64Url(std::size_t byteCount) {
  std::string bytes(byteCount, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(byteCount)) !=
      1) {
    char reason[256] = "random source failed";
    unsigned long code = ERR_get_error();
    if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
    throw std::runtime_error(reason);
  }
  return base64UrlNoPad(bytes);
}

PkceValues makePkce() {
  PkceValues values;
  values.verifier = randomBase64Url(64);
  values.challenge = pkceChallenge(values.verifier);
  values.state = randomBase64Url(16);
  return values;
}

}  // namespace lumeno::net
