/*
 * Encrypts a pair of token credentials with an RSA public key before they are stored. The key's
 * PEM text comes from the file named by an environment variable, or else from a built-in key. The
 * key must be at least 2048 bits. Each field is then encrypted on its own with PKCS#1 padding and
 * encoded as single-line base64.
 */
#include "identity/credentials_encryption.h"

#include "system/file_system.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/RSAKey.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The PEM public key used when the environment variable is unset or empty.
constexpr std::string_view builtInKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA0CSXh153MGGUpWKap/68\n"
    "J28BPsfLmveoExo5D7jOPTEoLzxTZr9cbvRBeoCfb6mtoiI/m1S8Xr4uL1yUf2En\n"
    "sQ83XQ+GMNkvVEHUv4VKUP+M4gHKzyIRTPsSZMmOjSGry56GFkU3Vlaf+EfmDa0y\n"
    "P9D6m9muuAfbSz0VDNSNpaLUU8eNcVZcMacrmGv2ISQQ7QbKhKiMAb6J7Np668x8\n"
    "k4eMTmd7bee3Y3Qs7oLNkxNonvNVqqpSUGCoGk7eEjeLKUeVOPvoGEEVCszMWzK8\n"
    "T4V9QjfqQIxuQh4C8pZZE/iL994kzSE5aAIX5JBBfljcM81x92bzn0qup6gAyNQ0\n"
    "LwIDAQAB\n"
    "-----END PUBLIC KEY-----";

// A shorter key would make the stored credentials easy to recover. POCO gives the modulus size
// in bytes.
constexpr int minimumKeyBytes = 2048 / 8;

std::string readKeyFile(const std::string& path) {
    std::ifstream file(fsys::NativeName(path).str(), std::ios::binary);
    std::ostringstream text;
    // Inserting from the buffer sets failbit when no characters come across, so an empty file is
    // rejected just like one that cannot be opened.
    if (!file || !(text << file.rdbuf())) {
        throw std::runtime_error("Cannot read the credentials key file " + path);
    }
    return text.str();
}

} // namespace

std::string_view builtInCredentialsPublicKey() {
    return builtInKey;
}

std::string credentialsPublicKeyPem() {
    const char* path = std::getenv(CREDENTIALS_KEY_FILE_VARIABLE);
    // An empty path counts as unset.
    if (path == nullptr || *path == '\0') {
        return std::string(builtInKey);
    }
    // A read error propagates; it never falls back to the built-in key.
    return readKeyFile(path);
}

FronteggTokenCredentials encryptTokenCredentials(const FronteggTokenCredentials& credentials) {
    std::istringstream pem(credentialsPublicKeyPem());
    const Poco::Crypto::RSAKey key(&pem);
    // size() counts bytes, so a 1024-bit key gives 128, which is below 256 and throws.
    if (key.size() < minimumKeyBytes) {
        throw std::runtime_error("The credentials key has fewer than 2048 bits");
    }
    Poco::Crypto::Cipher::Ptr cipher =
        Poco::Crypto::CipherFactory::defaultFactory().createCipher(key, RSA_PADDING_PKCS1);
    // Only clientId and secret are filled in.
    FronteggTokenCredentials encrypted;
    // PKCS#1 encryption pads with random bytes, so the same input gives a different ciphertext on
    // each call.
    encrypted.clientId =
        cipher->encryptString(credentials.clientId, Poco::Crypto::Cipher::ENC_BASE64_NO_LF);
    encrypted.secret =
        cipher->encryptString(credentials.secret, Poco::Crypto::Cipher::ENC_BASE64_NO_LF);
    return encrypted;
}
