#include "update/signature_der.h"

#include <cstring>

namespace {

// id-ecPublicKey 1.2.840.10045.2.1 and prime256v1 1.2.840.10045.3.1.7, as DER contents.
constexpr uint8_t kEcPublicKeyOid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr uint8_t kP256Oid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

// A cursor over DER bytes that never reads past its end.
class Der {
 public:
  explicit Der(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ == bytes_.size(); }

  // Reads one element of the given tag; its contents go to `contents`.
  bool Element(uint8_t tag, std::string_view& contents) {
    if (bytes_.size() - pos_ < 2 || static_cast<uint8_t>(bytes_[pos_]) != tag) return false;
    ++pos_;
    size_t length = static_cast<uint8_t>(bytes_[pos_++]);
    if (length & 0x80) {
      const size_t count = length & 0x7F;
      // Our structures are far below 64 KiB: one or two length bytes at most.
      if (count == 0 || count > 2 || bytes_.size() - pos_ < count) return false;
      length = 0;
      for (size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<uint8_t>(bytes_[pos_++]);
      // The shortest form: a long form only from 128 on, and no leading zero byte.
      if (length < 0x80 || (count == 2 && length < 0x100)) return false;
    }
    if (bytes_.size() - pos_ < length) return false;
    contents = bytes_.substr(pos_, length);
    pos_ += length;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

bool Equals(std::string_view bytes, const uint8_t* expected, size_t n) {
  return bytes.size() == n && std::memcmp(bytes.data(), expected, n) == 0;
}

// A positive INTEGER of at most 32 significant bytes, minimally encoded, into 32 bytes.
bool ReadScalar(Der& der, uint8_t* out) {
  std::string_view value;
  if (!der.Element(0x02, value) || value.empty()) return false;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(value[i]); };
  if (byte(0) & 0x80) return false;                                      // negative
  if (value.size() > 1 && byte(0) == 0 && !(byte(1) & 0x80)) return false;  // needless zero
  if (byte(0) == 0) value.remove_prefix(1);
  if (value.empty() || value.size() > 32) return false;  // zero or too wide
  std::memset(out, 0, 32);
  std::memcpy(out + 32 - value.size(), value.data(), value.size());
  return true;
}

}  // namespace

bool ParseP256PublicKey(std::string_view spkiDer, P256Point& point) {
  Der outer(spkiDer);
  std::string_view spki, algorithm, key, oid, curve;
  if (!outer.Element(0x30, spki) || !outer.AtEnd()) return false;
  Der fields(spki);
  if (!fields.Element(0x30, algorithm) || !fields.Element(0x03, key) || !fields.AtEnd()) return false;
  Der algorithmFields(algorithm);
  if (!algorithmFields.Element(0x06, oid) || !algorithmFields.Element(0x06, curve) || !algorithmFields.AtEnd()) {
    return false;
  }
  if (!Equals(oid, kEcPublicKeyOid, sizeof kEcPublicKeyOid) || !Equals(curve, kP256Oid, sizeof kP256Oid)) return false;
  // BIT STRING: no unused bits, then the uncompressed point 04 || X || Y.
  if (key.size() != 66 || key[0] != 0 || static_cast<uint8_t>(key[1]) != 0x04) return false;
  std::memcpy(point.data(), key.data() + 2, 64);
  return true;
}

bool ParseEcdsaSignature(std::string_view der, P256Signature& rs) {
  Der outer(der);
  std::string_view sequence;
  if (!outer.Element(0x30, sequence) || !outer.AtEnd()) return false;
  Der scalars(sequence);
  return ReadScalar(scalars, rs.data()) && ReadScalar(scalars, rs.data() + 32) && scalars.AtEnd();
}
