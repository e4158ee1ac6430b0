/*
 * Computes SHA-256 digests and checks ECDSA P-256 signatures through CNG. A template opens a hash
 * object, lets its caller's callback feed data into it and finishes the digest. File hashing feeds
 * it 64 KiB reads from the file's start. Signature checking feeds it the bulletin in 64 KiB steps,
 * builds a CNG public-key blob from the parsed point and verifies the parsed r and s against that
 * digest. Digest comparison accepts the expected hex in either case against the lower-case actual
 * hex.
 */
#include "update/package_check_win32.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "support/win32_text.h"
#include "support/win32_handles.h"
#include "update/bulletin.h"
#include "update/signature_der.h"

namespace {

// These are deleters for UniqueWin32, so each early return releases the CNG objects, in the
// reverse order of their creation.
struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashCloser {
  void operator()(BCRYPT_HASH_HANDLE h) const { BCryptDestroyHash(h); }
};
struct KeyCloser {
  void operator()(BCRYPT_KEY_HANDLE h) const { BCryptDestroyKey(h); }
};
using UniqueAlgorithm = UniqueWin32<BCRYPT_ALG_HANDLE, AlgorithmCloser, nullptr>;
using UniqueHash = UniqueWin32<BCRYPT_HASH_HANDLE, HashCloser, nullptr>;
using UniqueKey = UniqueWin32<BCRYPT_KEY_HANDLE, KeyCloser, nullptr>;

constexpr size_t kDigestSize = 32;
constexpr DWORD kReadBlock = 64 * 1024;

// NTSTATUS success and informational codes are non-negative, while warnings and errors have the
// top bit set.
bool Ok(NTSTATUS status) { return status >= 0; }

// Feeds data to a SHA-256 hash through `feed` and returns the digest; empty on failure.
template <typename Feed>
std::string Sha256(Feed feed) {
  UniqueAlgorithm algorithm;
  UniqueHash hash;
  if (!Ok(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !Ok(BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0))) {
    return {};
  }
  // A false from the callback means a read or a hash step failed, and the digest then comes back
  // empty.
  if (!feed([&](const void* data, ULONG size) {
        return Ok(BCryptHashData(hash.get(), static_cast<PUCHAR>(const_cast<void*>(data)), size, 0));
      })) {
    return {};
  }
  std::string digest(kDigestSize, '\0');
  // SHA-256 yields exactly 32 bytes, which is the length the finish call is asked to fill.
  if (!Ok(BCryptFinishHash(hash.get(), reinterpret_cast<PUCHAR>(digest.data()), kDigestSize, 0))) return {};
  return digest;
}

Text LowerHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  Text out;
  for (unsigned char c : bytes) {
    // The high nibble comes first, so the byte 0xA5 becomes "a5" and 32 bytes become 64
    // characters.
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

Text Sha256OpenFileHex(void* fileHandle) {
  const HANDLE file = static_cast<HANDLE>(fileHandle);
  LARGE_INTEGER start{};
  // Rewinds first, so the digest covers the whole file whatever the caller has already read from
  // the handle.
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return {};
  const std::string digest = Sha256([&](auto hashData) {
    std::string block(kReadBlock, '\0');
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file, block.data(), kReadBlock, &read, nullptr)) return false;
      // A successful ReadFile of 0 bytes marks the end of the file.
      if (read == 0) return true;
      if (!hashData(block.data(), read)) return false;
    }
  });
  return digest.empty() ? Text() : LowerHex(digest);
}

Text Sha256FileHex(const FilePath& path) {
  UniqueFileHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return {};
  return Sha256OpenFileHex(file.get());
}

bool PackageDigestMatches(const FilePath& path, const Text& expectedHex) {
  return DigestMatches(Sha256FileHex(path), expectedHex);
}

bool DigestMatches(const Text& actual, const Text& expectedHex) {
  if (!IsSha256Hex(expectedHex)) return false;
  if (actual.size() != expectedHex.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    char e = expectedHex[i];
    // Only the expectation is folded to lower case; the actual digest is compared as given, the
    // way LowerHex writes it.
    if (e >= 'A' && e <= 'F') e = static_cast<char>(e - 'A' + 'a');
    if (actual[i] != e) return false;
  }
  return true;
}

bool BulletinSignatureValid(const std::string& bulletinBytes, const std::string& signature,
                            const std::vector<unsigned char>& publicKeySpkiDer) {
  P256Point point;
  P256Signature rs;
  const std::string_view keyBytes(reinterpret_cast<const char*>(publicKeySpkiDer.data()), publicKeySpkiDer.size());
  if (!ParseP256PublicKey(keyBytes, point) || !ParseEcdsaSignature(signature, rs)) return false;

  std::string digest = Sha256([&](auto hashData) {
    // BCryptHashData takes at most 4 GiB a call; the bulletin is far smaller, but go in steps.
    size_t offset = 0;
    // The do-while makes an empty bulletin still go through one zero-length hash call before the
    // finish.
    do {
      // Each step is the smaller of 64 KiB and what remains; for example, 150000 bytes go in as
      // 65536, 65536 and 18928.
      const size_t step = bulletinBytes.size() - offset > kReadBlock ? kReadBlock : bulletinBytes.size() - offset;
      if (!hashData(bulletinBytes.data() + offset, static_cast<ULONG>(step))) return false;
      offset += step;
    } while (offset < bulletinBytes.size());
    return true;
  });
  if (digest.empty()) return false;

  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
  std::string blob(sizeof(BCRYPT_ECCKEY_BLOB) + point.size(), '\0');
  // The second field is the byte length of a single coordinate, which is 32 for P-256.
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, point.data(), point.size());

  UniqueAlgorithm algorithm;
  UniqueKey key;
  if (!Ok(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) ||
      !Ok(BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(),
                              reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0))) {
    return false;
  }
  // Verifies the precomputed digest with no padding info, which ECDSA does not use. Any nonzero
  // status, an invalid signature included, gives false.
  return BCryptVerifySignature(key.get(), nullptr, reinterpret_cast<PUCHAR>(digest.data()),
                               static_cast<ULONG>(digest.size()), rs.data(), static_cast<ULONG>(rs.size()),
                               0) == 0;  // STATUS_SUCCESS
}
