/*
 * Seals and opens strings with AES-256-GCM under a key kept as base64 in the settings store.
 * Sealing makes the key when there is none, while opening only reads it. Both sides rely on the
 * same layout, a 12-byte nonce, the cipher text and a 16-byte tag, which opening splits by length
 * alone. A mutex covers the key access; the cipher work runs outside it with a context for each
 * call.
 */
#include "delivery/web/secret_box.h"

#include "platform/registry.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

QMutex &keyMutex()
{
    static QMutex mutex;
    return mutex;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The smart pointer frees the context on each way out of the callers, including their throws and
// early returns.
CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("cannot create a cipher context");
    return ctx;
}

// The installation key, made and stored on first use.
QByteArray installationKey()
{
    // Held across reading, making and writing: otherwise two first callers could each make a key,
    // and texts sealed with the overwritten one could not be opened again.
    QMutexLocker lock(&keyMutex());
    const QString name = SecretBox::SecretKeyValueName;
    QByteArray key = QByteArray::fromBase64(ReadRegString(kRegistryKey, name).toLatin1());
    // A stored value that does not decode to exactly 32 bytes, such as an empty one, counts as no
    // key and is replaced below.
    if (key.size() == kKeyBytes)
        return key;
    key.resize(kKeyBytes);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1)
        throw std::runtime_error("cannot make a key for protecting stored secrets");
    WriteRegString(kRegistryKey, name, QString::fromLatin1(key.toBase64()));
    return key;
}

// The stored key, or an empty array when there is none yet.
QByteArray existingKey()
{
    QMutexLocker lock(&keyMutex());
    // Makes no key when none is found, since a new one could not open a text sealed earlier.
    const QByteArray key =
        QByteArray::fromBase64(ReadRegString(kRegistryKey, SecretBox::SecretKeyValueName).toLatin1());
    return key.size() == kKeyBytes ? key : QByteArray();
}

const QString &prefix()
{
    static const QString text = QString::fromLatin1(SecretBox::kPrefix);
    return text;
}

} // namespace

namespace SecretBox {

bool isProtected(const QString &text)
{
    return text.startsWith(prefix());
}

QString protect(const QString &plain)
{
    const QByteArray key = installationKey();
    const QByteArray clear = plain.toUtf8();

    // GCM needs a nonce that does not repeat under one key, so each call draws a new one. The same
    // plain text therefore gives a different result each time, and protected texts cannot be
    // compared for equality.
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceBytes) != 1)
        throw std::runtime_error("cannot make a nonce for protecting a secret");

    CipherContext ctx = newContext();
    QByteArray sealed(clear.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *nonceBytes = reinterpret_cast<const unsigned char *>(nonce.constData());
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    // The order matters: cipher first, then the nonce length, then key and nonce together. The
    // chain stops at the first step that fails.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
              && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, keyBytes, nonceBytes) == 1
              && EVP_EncryptUpdate(ctx.get(), out, &written,
                                   reinterpret_cast<const unsigned char *>(clear.constData()),
                                   static_cast<int>(clear.size())) == 1
              && EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) == 1;
    QByteArray tag(kTagBytes, '\0');
    // The tag can be read only after the final encryption step. For "abc" the parts are 12 + 3 +
    // 16 = 31 bytes, which become 44 base64 characters after the prefix.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
    if (!ok)
        throw std::runtime_error("cannot protect a secret: the cipher failed");
    sealed.resize(written + tail);
    return prefix() + QString::fromLatin1((nonce + sealed + tag).toBase64());
}

std::optional<QString> unprotect(const QString &text)
{
    if (!isProtected(text))
        return text;
    const QByteArray raw = QByteArray::fromBase64(text.mid(prefix().size()).toLatin1());
    const QByteArray key = existingKey();
    // An empty plain text seals to nonce and tag alone, so 28 bytes is the shortest valid form;
    // the check also keeps the length of the middle part from going negative.
    if (key.isEmpty() || raw.size() < kNonceBytes + kTagBytes)
        return std::nullopt;

    const QByteArray nonce = raw.left(kNonceBytes);
    const QByteArray sealed = raw.mid(kNonceBytes, raw.size() - kNonceBytes - kTagBytes);
    QByteArray tag = raw.right(kTagBytes);

    CipherContext ctx = newContext();
    QByteArray clear(sealed.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    auto *out = reinterpret_cast<unsigned char *>(clear.data());
    const bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_DecryptUpdate(ctx.get(), out, &written,
                             reinterpret_cast<const unsigned char *>(sealed.constData()),
                             static_cast<int>(sealed.size())) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), out + written, &tail) == 1;
    // The final step compares the tag, so bytes already decrypted are unproven until it succeeds.
    // A wrong key or altered data ends here, and the buffer is dropped.
    if (!ok)
        return std::nullopt;
    clear.resize(written + tail);
    return QString::fromUtf8(clear);
}

} // namespace SecretBox
