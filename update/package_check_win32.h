// Checks of what the update server sends, with the system's own cryptography (CNG): the
// SHA-256 digest of a downloaded package against the bulletin's, and the bulletin's ECDSA
// P-256 signature against the key built into the program.
#pragma once
#include <string>
#include <vector>

#include "support/file_path.h"
#include "support/text.h"

// Lower-case hex of the file's SHA-256; empty when the file cannot be read.
Text Sha256FileHex(const FilePath& path);

// Lower-hex SHA-256 of a file the caller holds open for reading, read from its start;
// empty when it cannot be read.
Text Sha256OpenFileHex(void* fileHandle);
// Whether a digest equals `expectedHex` (64 hex digits, either case); false for a malformed
// expectation.
bool DigestMatches(const Text& actualHex, const Text& expectedHex);

// Whether the file's SHA-256 equals `expectedHex` (64 hex digits, either case); false for an
// empty or malformed expectation and for an unreadable file.
bool PackageDigestMatches(const FilePath& path, const Text& expectedHex);

// Whether `signature` (DER, as `openssl dgst -sha256 -sign` writes it) is a valid ECDSA
// P-256 signature over the SHA-256 of `bulletinBytes` by the key `publicKeySpkiDer`
// (SubjectPublicKeyInfo, DER). Anything malformed is simply not valid.
bool BulletinSignatureValid(const std::string& bulletinBytes, const std::string& signature,
                            const std::vector<unsigned char>& publicKeySpkiDer);
