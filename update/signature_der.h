// The two DER structures of the bulletin signature, read strictly: the P-256 public key as a
// SubjectPublicKeyInfo (what `openssl ec -pubout -outform DER` writes) and an ECDSA
// signature as a SEQUENCE of the INTEGERs r and s (what `openssl dgst -sign` writes). Every
// length is checked against what encloses it, lengths must be in their shortest form, and
// nothing may follow the outer structure.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// The uncompressed point X || Y of a P-256 key, 32 bytes each.
using P256Point = std::array<uint8_t, 64>;
// r || s, each left-padded to 32 bytes.
using P256Signature = std::array<uint8_t, 64>;

bool ParseP256PublicKey(std::string_view spkiDer, P256Point& point);
bool ParseEcdsaSignature(std::string_view der, P256Signature& rs);
