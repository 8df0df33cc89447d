// vemra_meter_simulator: an IEC 62056-21 mode C meter on TCP 127.0.0.1 or on a
// pseudo-terminal, for trying the station by hand.
#include "meter_simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {
// volatile sig_atomic_t is a type that a signal handler may write portably while the main loop
// reads it.
volatile std::sig_atomic_t g_quit = 0;

// Sets the flag and nothing more: stopping the simulator, printing and writing the log are not
// allowed inside a signal handler, so main does them after its loop.
void onSignal(int)
{
    g_quit = 1;
}

// "00FF137F" as its bytes; empty when it is not pairs of hex digits.
std::string hexBytes(const std::string &hex)
{
    std::string bytes;
    // Checked before converting, because strtol stops quietly at a bad character: "0G" would pass
    // as 0. An empty argument gets through here and also gives an empty result.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return bytes;
    // Each pair is one byte, so "2F500D0A" gives four. A "00" pair adds a real zero byte, which
    // std::string keeps, so the result must be used with its size and not as a C string.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

void usage()
{
    // This text is the format string itself, so a percent sign added to it has to be doubled. The
    // defaults it names are repeated by hand from the values the program starts with; change both
    // together.
    std::printf(
        "usage: vemra_meter_simulator [--tcp PORT | --pty] [options]\n"
        "  --tcp PORT            listen on 127.0.0.1:PORT (default 8000; 0 picks a free port)\n"
        "  --pty                 open a pseudo-terminal and print its path\n"
        "  --serial TEXT         serial number (default 12345678)\n"
        "  --password TEXT       meter password (default 00000000)\n"
        "  --baud-letter C       baud letter of the identification (default 5)\n"
        "  --filler N            N extra register lines in the readout\n"
        "  --log FILE            write the byte log with time stamps to FILE on exit\n"
        "  --reaction-ms N       pause before each answer (default 200, as the standard asks)\n"
        "  --parity              TCP: replies with even parity in bit 7 (default: bit 7 clear,\n"
        "                        as a converter on a 7E1 line delivers them)\n"
        "  --prompt-operand TEXT the password request carries (TEXT) instead of ()\n"
        "  --partial-blocks N    programming-mode reads in partial blocks of about N characters\n"
        "  --line-noise HEX      the bytes HEX (\"00FF137F\", \"2F500D0A\" for a stray \"/P\" line)\n"
        "                        come before the identification, or where --noise-at puts them\n"
        "  --noise-at GAP        where the line noise comes: before-identification (default),\n"
        "                        after-identification (before the password request or the data),\n"
        "                        before-ack (between the password request and its ACK),\n"
        "                        between-blocks (before every partial block after the first)\n"
        "  --block-periods N     a profile answer starts a new block after every N periods\n"
        "faults:\n"
        "  --silent  --attention  --variomod  --error  --nak-password\n"
        "  --break-on-wrong-password  --wrong-bcc K  --missing-bcc  --eot\n"
        "  --close-after N  --byte-at-a-time  --echo  --silent-commands\n"
        "  --hang-up-after MS  --endless\n");
}
} // namespace

int main(int argc, char **argv)
{
    MeterIdentity identity;
    MeterFaults faults;
    bool usePty = false;
    // Kept as an int until the range check below, so that a number too large for a port can still
    // be noticed.
    int port = 8000;
    std::string logFile;
    int reactionMs = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Fetches the value of the current option and moves the loop's own i past it, so the value
        // is not read as an option in the next round. Call it exactly once for an option that
        // takes a value. If the command line ends first, it prints the usage and exits with 2.
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // Options are handled from left to right, so a later one overwrites an earlier one that
        // sets the same field: --attention and --variomod both fill gatewayText, and the last one
        // given holds. The pointer from next().c_str() is valid only to the end of its statement,
        // which is why it is used up at once and not stored.
        if (a == "--tcp") port = std::atoi(next().c_str());
        else if (a == "--pty") usePty = true;
        else if (a == "--serial") identity.serial = next();
        else if (a == "--password") identity.password = next();
        else if (a == "--baud-letter") identity.baudLetter = next().c_str()[0];
        else if (a == "--filler") identity.tabloFillerLines = std::atoi(next().c_str());
        else if (a == "--log") logFile = next();
        else if (a == "--reaction-ms") reactionMs = std::atoi(next().c_str());
        else if (a == "--silent") faults.silent = true;
        else if (a == "--attention") faults.gatewayText = "Attention";
        else if (a == "--variomod") faults.gatewayText = "VARIOMOD XC METER";
        else if (a == "--error") faults.errorReply = true;
        else if (a == "--nak-password") faults.nakEveryPassword = true;
        else if (a == "--break-on-wrong-password") faults.wrongPassword = WrongPasswordReply::Break;
        else if (a == "--wrong-bcc") faults.wrongBccFirst = std::atoi(next().c_str());
        else if (a == "--missing-bcc") faults.missingBcc = true;
        else if (a == "--eot") faults.eotEnding = true;
        else if (a == "--close-after") faults.closeAfterBytes = std::atol(next().c_str());
        else if (a == "--byte-at-a-time") faults.byteAtATime = true;
        else if (a == "--echo") faults.echo = true;
        else if (a == "--parity") faults.parityReplies = true;
        else if (a == "--prompt-operand") faults.promptOperand = next();
        else if (a == "--line-noise") {
            faults.lineNoise = hexBytes(next());
            // Empty stands for malformed hex as well as for an empty argument; both end the
            // program with the usage text.
            if (faults.lineNoise.empty()) {
                usage();
                return 2;
            }
        }
        else if (a == "--noise-at") {
            // Sets only the place of the noise. The bytes come from --line-noise, and the two
            // options may be given in either order. An unknown place is refused, so a typing
            // mistake does not silently fall back to the default.
            const std::string gap = next();
            if (gap == "before-identification")
                faults.noiseAt = NoiseGap::BeforeIdentification;
            else if (gap == "after-identification")
                faults.noiseAt = NoiseGap::AfterIdentification;
            else if (gap == "before-ack")
                faults.noiseAt = NoiseGap::BeforeAck;
            else if (gap == "between-blocks")
                faults.noiseAt = NoiseGap::BetweenBlocks;
            else {
                usage();
                return 2;
            }
        }
        else if (a == "--block-periods") identity.profileBlockPeriods = std::atoi(next().c_str());
        else if (a == "--partial-blocks") faults.partialBlockBytes = std::atoi(next().c_str());
        else if (a == "--silent-commands") faults.silentToCommands = true;
        else if (a == "--hang-up-after") faults.hangUpAfterDataMs = std::atoi(next().c_str());
        else if (a == "--endless") faults.endlessReply = true;
        else {
            usage();
            // Asking for help is a success and exits with 0; an unknown option prints the same
            // text but exits with 2.
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    // Has to come before the cast to 16 bits below: 65536 would wrap to 0 and pick a free port
    // instead of being refused. The check also applies when --pty is given.
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "TCP port %d is outside 0..65535\n", port);
        return 2;
    }

    MeterSimulator simulator(identity);
    // Faults and delay are set before the start, so that the very first connection already meets
    // them.
    simulator.setFaults(faults);
    simulator.setReactionDelayMs(reactionMs);
    std::string error;
    // --pty wins over --tcp in whatever order they were given. A failed start exits with 1, apart
    // from the 2 used for a wrong command line.
    if (usePty) {
        if (!simulator.startPty(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("meter %s on %s (Ctrl+C ends)\n", identity.serial.c_str(), simulator.ptyPath().c_str());
    } else {
        if (!simulator.startTcp(static_cast<std::uint16_t>(port), &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Prints the port asked from the simulator and not the one requested, since a request for
        // 0 leaves the choice open until the start.
        std::printf("meter %s on 127.0.0.1:%u (Ctrl+C ends)\n", identity.serial.c_str(),
                    static_cast<unsigned>(simulator.tcpPort()));
    }
    // Into a pipe stdout is buffered in blocks; without the flush a script waiting for the port or
    // the path would not see this line.
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    int lastSignOns = 0;
    // Polls every 200 ms, which is also about the longest wait before Ctrl+C is noticed. Sign-ons
    // that fall into one pause share a line: going from 2 to 4 prints only "sign-on 4".
    while (!g_quit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int signOns = simulator.signOnCount();
        if (signOns != lastSignOns) {
            std::printf("sign-on %d (links %d)\n", signOns, simulator.connectionCount());
            std::fflush(stdout);
            lastSignOns = signOns;
        }
    }
    // Stopped before the log is read, so that the text is taken at the end of the run.
    simulator.stop();
    if (!logFile.empty()) {
        // Binary mode writes the line ends just as byteLogText gives them.
        std::ofstream out(logFile, std::ios::binary);
        out << simulator.byteLogText();
        std::printf("byte log written to %s\n", logFile.c_str());
    }
    return 0;
}
