/*
 * Seals short texts with SecretBox, opens them again and checks when opening must fail. The key
 * lives as a value in the settings store, so the tests reach past SecretBox to read or blank it.
 * Within a test the order matters: a text opens only while the key that sealed it is still stored.
 */
#include "delivery/web/secret_box.h"

#include "platform/registry.h"
#include "support/station_fixture.h"

namespace {

class SecretBoxTest : public StationFixture
{
};

TEST_F(SecretBoxTest, ProtectedTextOpensAgainAndHidesTheSecret)
{
    const QString secret = QStringLiteral("meter-password-Çığ-12345");
    const QString sealed = SecretBox::protect(secret);
    EXPECT_TRUE(SecretBox::isProtected(sealed));
    EXPECT_FALSE(sealed.contains(QLatin1String("password")));
    EXPECT_NE(sealed, SecretBox::protect(secret)); // a fresh nonce each time
    EXPECT_EQ(SecretBox::unprotect(sealed).value_or(QString()), secret);
}

TEST_F(SecretBoxTest, KeyIsMadeOnceAndKeptInTheSettingsStore)
{
    SecretBox::protect(QStringLiteral("x"));
    const QString key = ReadRegString(kRegistryKey, SecretBox::SecretKeyValueName);
    // Read after the first protect call because that call is what puts the key there. The second
    // call must leave the value as it is, or texts sealed earlier would stop opening.
    EXPECT_FALSE(key.isEmpty());
    SecretBox::protect(QStringLiteral("y"));
    EXPECT_EQ(ReadRegString(kRegistryKey, SecretBox::SecretKeyValueName), key);
}

TEST_F(SecretBoxTest, ClearTextIsUsedAsItStands)
{
    EXPECT_EQ(SecretBox::unprotect(QStringLiteral("plain-key")).value_or(QString()), QStringLiteral("plain-key"));
    // The "?" fallback tells an empty result from a missing one: empty input must give an empty
    // text, not a failure.
    EXPECT_EQ(SecretBox::unprotect(QString()).value_or(QStringLiteral("?")), QString());
}

TEST_F(SecretBoxTest, AnotherInstallationsKeyOrDamageDoesNotOpen)
{
    const QString sealed = SecretBox::protect(QStringLiteral("secret"));
    // Flip one bit of the sealed bytes themselves: a changed base64 letter
    // may touch only the padding bits and decode to the same bytes.
    const qsizetype body = qstrlen(SecretBox::kPrefix);
    QByteArray raw = QByteArray::fromBase64(sealed.mid(body).toLatin1());
    raw[raw.size() / 2] = static_cast<char>(raw[raw.size() / 2] ^ 0x01);
    const QString damaged = sealed.left(body) + QString::fromLatin1(raw.toBase64());
    EXPECT_FALSE(SecretBox::unprotect(damaged).has_value());

    // A blank value counts as no key, so the next protect call stores a different one and the
    // older text no longer opens.
    WriteRegString(kRegistryKey, SecretBox::SecretKeyValueName, QString());
    SecretBox::protect(QStringLiteral("makes a new key"));
    EXPECT_FALSE(SecretBox::unprotect(sealed).has_value());
}

} // namespace
