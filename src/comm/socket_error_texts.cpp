/*
 * Words socket errors for the communication log in two steps that meet at the WinSock number: one
 * function turns a Qt error into a number, the other finds the text for it. pwsErrorLine() starts
 * from the number and adds the time. A refused connection, for example, becomes 10061 and then
 * "TCP-IP bağlantı reddedildi" or "TCP-IP EConnRefused". Nothing is kept between calls.
 */
#include "comm/socket_error_texts.h"

#include <QLocale>

namespace {

// One row of the table. The texts are narrow literals decoded as UTF-8 on lookup, so the source
// has to stay in that encoding for the Turkish letters to come out right.
struct SocketErrorText
{
    int code;
    const char *turkish;
    const char *english;
};

// Texts as the communication log has always shown them, trailing blanks included.
constexpr SocketErrorText kTexts[] = {
    {10035, "TCP blokeli", "TCP EWouldBlock"},
    {10036, "TCP-IP şuan çalışıyor", "TCP-IP EInProgress"},
    {10037, "TCP-IP hazır değil", "TCP-IP EAlReady "},
    {10038, "TCP-IP bağlantısı hazırlanıyor", "TCP-IP NotSock Error"},
    {10039, "TCP-IP adresinde sıkıntı var", "TCP-IP DestAddrReq Error"},
    {10040, "TCP-IP mesaj boyutu büyük", "TCP-IP MsgSize"},
    {10041, "TCP-IP EPrototype desteklenmiyor", "TCP-IP EPrototype"},
    {10042, "TCP-IP ENoProtoOpt desteklenmiyor", "TCP-IP ENoProtoOpt"},
    {10043, "TCP-IP ProtoNo desteklenmiyor", "TCP-IP ProtoNo"},
    {10044, "TCP-IP ESockt desteklenmiyor", "TCP-IP ESockt"},
    {10045, "TCP-IP EOp desteklenmiyor ", "TCP-IP EOp"},
    {10046, "TCP-IP EPfNo desteklenmiyor", "TCP-IP EPfNo"},
    {10047, "TCP-IP EAf desteklenmiyor", "TCP-IP EAf "},
    {10048, "TCP-IP Adres kullanılıyor", "TCP-IP EAddrInUse "},
    {10049, "TCP-IP Adres yok", "TCP-IP EAddrNotAvail"},
    {10050, "Internet-Intranet Yok", "Internet-Intranet Error"},
    {10051, "Internet-Intranet Ulaşlamıyor", "Internet-Intranet Unreach"},
    {10052, "Internet-Intranet Reset Edildi", "Internet-Intranet Reset"},
    {10053, "TCP-IP bağlantı kapatıldı", "TCP-IP ConnAborted"},
    {10054, "TCP-IP bağlantı resetlendi", "TCP-IP EConnReset"},
    {10055, "TCP-IP buffer hatası", "TCP-IP ENoBufs"},
    {10056, "TCP-IP üzerinde başka bağlantı mevcut", "TCP-IP EIsConn"},
    {10057, "TCP-IP bağlantı yapılamıyor", "TCP-IP ENotConn"},
    {10058, "TCP-IP bağlantı kapatıldı", "TCP-IP EShutDown"},
    {10059, "TCP-IP çok sayıda refas var", "TCP-IP ETooManyRefs"},
    {10060, "TCP-IP bağlantı Timeout", "TCP-IP ETimedOut"},
    {10061, "TCP-IP bağlantı reddedildi", "TCP-IP EConnRefused"},
    {10062, "TCP-IP loop", "TCP-IP loop"},
    {10063, "TCP-IP ismi uzun", "TCP-IP NameTooLong"},
    {10064, "TCP-IP Modem kapalı", "TCP-IP HostDown"},
    {10065,
     "TCP-IP Modeme ulaşılamıyor. Internet bağlı olmayabilirsiniz wi-fi internet bağlantınızı kontrol ediniz ",
     "TCP-IP Modeme HostUnreach wi-fi internet connection "},
    {10066, "TCP-IP Boş değil", "TCP-IP ENotEmpty"},
    {10067, "TCP-IP EProcLim", "TCP-IP EProcLim"},
    {10068, "TCP-IP EUsers ", "TCP-IP EUsers "},
    {10069, "TCP-IP EDQuot ", "TCP-IP EDQuot "},
    {10070, "TCP-IP EStale", "TCP-IP EStale"},
    {10071, "TCP-IP ERemote", "TCP-IP ERemote"},
    {10101, "TCP-IP EDiscOn ", "TCP-IP EDiscOn "},
};

} // namespace

QString socketErrorText(int winsockCode, int dil)
{
    // The rows are searched from the front by code, so their order does not matter and gaps such
    // as the one before 10101 need no filler.
    for (const SocketErrorText &entry : kTexts) {
        if (entry.code == winsockCode)
            return QString::fromUtf8(dil == 0 ? entry.turkish : entry.english);
    }
    // The 0 that winsockCodeFor() gives for an unmatched error is in no row, so it ends here as an
    // empty text.
    return {};
}

// Several Qt errors have no exact WinSock twin; the number is then chosen for the text it leads
// to. A new number here needs a row in the table, or the log shows no text for it.
int winsockCodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061; // WSAECONNREFUSED
    case QAbstractSocket::RemoteHostClosedError:
        // A far end that closes is logged with the text for an aborted connection, not with the
        // reset text of 10054.
        return 10053; // WSAECONNABORTED
    case QAbstractSocket::HostNotFoundError:
        // The row for 10065 asks the user to check the internet connection, which also suits a
        // name that cannot be resolved.
        return 10065; // WSAEHOSTUNREACH: the name leads nowhere
    case QAbstractSocket::SocketAccessError:
        return 10047; // WSAEAFNOSUPPORT: the nearest refusal of the socket itself
    case QAbstractSocket::SocketResourceError:
        return 10055; // WSAENOBUFS
    case QAbstractSocket::SocketTimeoutError:
        return 10060; // WSAETIMEDOUT
    case QAbstractSocket::DatagramTooLargeError:
        return 10040; // WSAEMSGSIZE
    case QAbstractSocket::NetworkError:
        return 10050; // WSAENETDOWN
    case QAbstractSocket::AddressInUseError:
        return 10048; // WSAEADDRINUSE
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049; // WSAEADDRNOTAVAIL
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045; // WSAEOPNOTSUPP
    case QAbstractSocket::UnfinishedSocketOperationError:
        return 10036; // WSAEINPROGRESS
    case QAbstractSocket::OperationError:
        return 10057; // WSAENOTCONN: an operation the socket's state does not allow
    case QAbstractSocket::TemporaryError:
        return 10035; // WSAEWOULDBLOCK
    default:
        // Proxy and TLS errors, for instance, end here.
        return 0;
    }
}

QString pwsErrorLine(int winsockCode, int dil, const QDateTime &now)
{
    // An unknown code still gives a line: a blank followed by the time. Texts that end in a blank,
    // such as the English one for 10037, show two before the date. The date follows the system's
    // locale, not the language index.
    return socketErrorText(winsockCode, dil) + QLatin1Char(' ')
           + QLocale::system().toString(now, QLocale::ShortFormat);
}
