#pragma once

#include <QString>

#include <optional>

// Protects secrets that must be stored (the API key and bodies of queued web
// posts, which may hold meter passwords) with an authenticated cipher and a
// key of this installation. The key is made on first use and kept in the
// settings store under `SecretKeyValueName`. Safe on any thread.
namespace SecretBox {

inline constexpr const char *kPrefix = "vlk1:";
inline const QString SecretKeyValueName = QStringLiteral("WebSecretKey");

// The text in protected form: the prefix and base64 of nonce, cipher text
// and tag. Throws std::runtime_error when no key can be made or stored.
QString protect(const QString &plain);

// True when the text carries the protected form's prefix.
bool isProtected(const QString &text);

// The clear text of a protected text; a text not in protected form (written
// in the clear) is returned as it stands. Empty optional when the text is in
// protected form but cannot be opened (another installation's key, damage).
std::optional<QString> unprotect(const QString &text);

} // namespace SecretBox
