/*
 * Checks that token credentials are encrypted field by field with an RSA public key, read from the
 * PEM file that CREDENTIALS_KEY_FILE_VARIABLE names or taken from a built-in key when the variable
 * is unset. The fixture makes a fresh key pair, writes its public half into a temporary folder and
 * points the variable at it, keeping the private half so results can be decrypted with PKCS#1
 * padding. The checks cover the length and Base64 form of each ciphertext, random padding, refusal
 * by other keys, and failure on a missing, unparsable or too short key.
 */
#include "identity/credentials_encryption.h"
#include "identity/tests/scoped_env.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/RSAKey.h>
#include <Poco/Exception.h>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using Poco::Crypto::Cipher;
using Poco::Crypto::RSAKey;

// Accepts only the standard Base64 alphabet and its padding, so any line break fails; an empty
// text passes. The cast to unsigned char keeps std::isalnum defined for bytes above 127.
bool isBase64(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '/' || c == '=';
    });
}

// A key pair made for the test, its public half in a PEM file that the key variable names.
class CredentialsEncryptionTest : public testing::Test {
protected:
    // Replaces any earlier file of the same name and returns its full path; binary mode keeps the
    // PEM's line endings unchanged.
    std::string writeFile(const std::string& name, const std::string& content) {
        const std::string path = folder_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The public key goes to the variable's file; the pair stays with the test.
    RSAKey useNewKey(RSAKey::KeyLength length = RSAKey::KL_2048) {
        RSAKey pair(length, RSAKey::EXP_LARGE);
        std::ostringstream publicPem;
        pair.save(&publicPem);
        // Overwrite is 1, so a later call replaces an earlier key; only the public half is
        // written, the private half goes back to the caller.
        setenv(CREDENTIALS_KEY_FILE_VARIABLE, writeFile("public.pem", publicPem.str()).c_str(), 1);
        return pair;
    }

    // Padding and Base64 decoding must match what encryptTokenCredentials produced, or decryption
    // throws or yields other bytes.
    static std::string decrypt(const RSAKey& pair, const std::string& text) {
        Cipher::Ptr cipher =
            Poco::Crypto::CipherFactory::defaultFactory().createCipher(pair, RSA_PADDING_PKCS1);
        return cipher->decryptString(text, Cipher::ENC_BASE64);
    }

private:
    // Unset until a test sets it; restored afterwards.
    idtest::ScopedEnv keyFile_{CREDENTIALS_KEY_FILE_VARIABLE, std::nullopt};
    QTemporaryDir folder_;
};

TEST_F(CredentialsEncryptionTest, DecryptsWithTheMatchingPrivateKey) {
    const RSAKey pair = useNewKey();
    // The client id holds non-ASCII UTF-8 bytes; the 245-byte secret is the largest plaintext that
    // PKCS#1 v1.5 fits in a 2048-bit block (256 - 11 bytes).
    const FronteggTokenCredentials plain{"client-\xC3\xA9-42", std::string(245, 's')};
    const FronteggTokenCredentials first = encryptTokenCredentials(plain);
    const FronteggTokenCredentials second = encryptTokenCredentials(plain);

    for (const std::string* text : {&first.clientId, &first.secret, &second.secret}) {
        // Each field is one 256-byte RSA block; Base64 of 256 bytes is ceil(256 / 3) * 4 = 344
        // characters, with no line breaks.
        EXPECT_EQ(text->size(), 344u);
        EXPECT_EQ(text->find('\n'), std::string::npos);
        EXPECT_TRUE(isBase64(*text)) << *text;
    }
    // Random padding: the same text never encrypts the same way twice.
    EXPECT_NE(first.clientId, second.clientId);
    EXPECT_NE(first.secret, second.secret);
    EXPECT_NE(first.clientId, first.secret);

    EXPECT_EQ(decrypt(pair, first.clientId), plain.clientId);
    EXPECT_EQ(decrypt(pair, first.secret), plain.secret);
    EXPECT_EQ(decrypt(pair, second.clientId), plain.clientId);
}

TEST_F(CredentialsEncryptionTest, OtherKeysCannotDecrypt) {
    const RSAKey first = useNewKey();
    const FronteggTokenCredentials encrypted = encryptTokenCredentials({"id", "secret"});
    const RSAKey other(RSAKey::KL_2048, RSAKey::EXP_LARGE);
    bool recovered = false;
    // A wrong key either throws or yields other bytes; both count as not recovered.
    try {
        recovered = decrypt(other, encrypted.secret) == "secret";
    } catch (const Poco::Exception&) {
    }
    EXPECT_FALSE(recovered);
    EXPECT_EQ(decrypt(first, encrypted.secret), "secret");
}

TEST_F(CredentialsEncryptionTest, BuiltInKeyIsTheDefault) {
    // The fixture's ScopedEnv puts the setting back afterwards.
    unsetenv(CREDENTIALS_KEY_FILE_VARIABLE);
    const std::string_view pem = builtInCredentialsPublicKey();
    EXPECT_EQ(pem.size(), 450u);
    EXPECT_EQ(std::count(pem.begin(), pem.end(), '\n'), 8);
    EXPECT_TRUE(pem.starts_with("-----BEGIN PUBLIC KEY-----\n"));
    EXPECT_EQ(credentialsPublicKeyPem(), pem);

    std::istringstream stream{std::string(pem)};
    const RSAKey key(&stream);
    // RSAKey::size gives the modulus in bytes: 256.
    EXPECT_EQ(key.size(), 2048 / 8); // the modulus in bytes

    const FronteggTokenCredentials encrypted = encryptTokenCredentials({"id", "secret"});
    EXPECT_EQ(encrypted.clientId.size(), 344u);
    EXPECT_EQ(encrypted.secret.size(), 344u);
}

TEST_F(CredentialsEncryptionTest, UnusableKeySettingsFail) {
    // A path to no file fails both when the PEM is read and when encrypting.
    setenv(CREDENTIALS_KEY_FILE_VARIABLE, "/nonexistent/key.pem", 1);
    EXPECT_THROW(credentialsPublicKeyPem(), std::runtime_error);
    EXPECT_THROW(encryptTokenCredentials({"id", "secret"}), std::runtime_error);

    // The file exists but holds no PEM, so POCO's key parsing throws its own exception type.
    setenv(CREDENTIALS_KEY_FILE_VARIABLE, writeFile("garbage.pem", "not a key").c_str(), 1);
    EXPECT_THROW(encryptTokenCredentials({"id", "secret"}), Poco::Exception);

    (void)useNewKey(RSAKey::KL_1024);
    EXPECT_THROW(encryptTokenCredentials({"id", "secret"}), std::runtime_error);
}

} // namespace
