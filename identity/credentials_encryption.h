#pragma once
// Encryption of token credentials for the shared configuration file: each text is encrypted
// with an RSA public key (PKCS #1 v1.5 padding, random, so the same text never encrypts the
// same way twice) and encoded as Base64 without line breaks. Whoever decrypts them holds the
// matching private key, which is not part of this program.

#include "system/config.h"

#include <string>
#include <string_view>

// The built-in RSA-2048 public key in PEM form.
std::string_view builtInCredentialsPublicKey();

// Names a PEM file whose public key replaces the built-in one.
inline constexpr const char* CREDENTIALS_KEY_FILE_VARIABLE = "QBD_CREDENTIALS_PUBLIC_KEY_FILE";

// The PEM text in use: the file named by the variable, else the built-in key. Throws
// std::runtime_error when the variable names a file that cannot be read.
std::string credentialsPublicKeyPem();

// The client id and the secret, each encrypted separately. Throws what POCO's crypto functions
// throw for a key that cannot be read, and std::runtime_error for a key under 2048 bits.
FronteggTokenCredentials encryptTokenCredentials(const FronteggTokenCredentials& credentials);
