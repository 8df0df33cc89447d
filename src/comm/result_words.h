#pragma once

#include <QString>

// The result words of a reading job. The engine appends them to the job's
// result text; the channels, the read-done handling, the notifications and the
// views search the text for them. A word with a leading blank is appended as
// it stands; one marked "trimmed" is appended and the whole text trimmed.
namespace ResultWords {

// Whole result texts (prefix + message).
inline const QString kBaglantiHatasi = QStringLiteral("Baglanti hatasi: ");
inline const QString kConnectionError = QStringLiteral("CONNECTION_ERROR: ");
inline const QString kDataTimeout = QStringLiteral("DATA_TIMEOUT: ");

// Link operations.
inline QString timeout(int ms) { return QStringLiteral(" Timeout(%1ms)").arg(ms); }
inline const QString kReadIdentErr = QStringLiteral(" ReadIdentErr:");
inline const QString kReadErr = QStringLiteral(" ReadErr:");
inline const QString kReadEitherErr = QStringLiteral(" ReadEitherErr:");
inline const QString kReadSeqErr = QStringLiteral(" ReadSeqErr:");
inline const QString kReadByteErr = QStringLiteral(" ReadByteErr:");

// Sign-on.
inline const QString kIdentTimeout = QStringLiteral(" IdentTimeout");
inline const QString kVariomodUnavailable = QStringLiteral(" VARIOMOD_XC_METER_UNAVAILABLE"); // trimmed
inline const QString kSayacBulunamadi = QStringLiteral(" SayacBulunamadi");
inline const QString kGecersizIdent = QStringLiteral(" GecersizIdent");
inline const QString kGecersizIdentKey = QStringLiteral("GECERSIZIDENT"); // searched upper case
inline const QString kSignOnErr = QStringLiteral(" SignOnErr:");

// Table read.
inline const QString kTableTimeout = QStringLiteral(" TableTimeout");
inline const QString kEotEnd = QStringLiteral(" [EOT_END]"); // trimmed, once
inline const QString kBccErr = QStringLiteral(" [BCC_ERR]");
inline const QString kBccMissing = QStringLiteral(" [BCC_MISSING]"); // trimmed
inline const QString kBccMissingDisconnected = QStringLiteral(" [BCC_MISSING_DISCONNECTED]"); // trimmed
inline const QString kTableReadErr = QStringLiteral(" TableReadErr:");

// Programming-mode read and command write.
inline const QString kPwsPromptTimeout = QStringLiteral(" PwsPromptTimeout");
inline const QString kPwsAckTimeout = QStringLiteral(" PwsAckTimeout");
inline const QString kSifreSOHBlok = QStringLiteral(" SifreSOHBlok");
inline const QString kSifreNAK = QStringLiteral(" SifreNAK");
inline const QString kSifreUnexpected = QStringLiteral(" SifreUnexpected");
inline const QString kSifreHata = QStringLiteral(" SifreHata");
inline const QString kDataTimeoutWord = QStringLiteral(" DataTimeout");
inline const QString kKomutERROR = QStringLiteral(" KomutERROR");
inline const QString kProfileReadErr = QStringLiteral(" ProfileReadErr:");
inline const QString kWriteAckTimeout = QStringLiteral(" WriteAckTimeout");
inline const QString kWriteNAK = QStringLiteral(" WriteNAK");
inline const QString kKomutSetErr = QStringLiteral(" KomutSetErr:");

// Worker and channels.
inline const QString kGenelHata = QStringLiteral(" GenelHata:");
// A reply passed Iec::maxReplyBytes() without its end marker; the link was closed.
inline const QString kYanitCokUzun = QStringLiteral(" YanitCokUzun");
inline const QString kEotInvalid = QStringLiteral(" EOT_INVALID"); // trimmed
inline const QString kOperationTimeout = QStringLiteral(" OPERATION_TIMEOUT"); // trimmed
inline const QString kBccUnverifiedAccepted = QStringLiteral(" [BCC_UNVERIFIED_ACCEPTED]"); // trimmed

// An operand that would break a frame (control character, non-ASCII or a
// protocol delimiter): the job ends at once, without retry.
inline const QString kGecersizOperand = QStringLiteral(" GecersizOperand");

} // namespace ResultWords
