/*
 * Runs the whole check inside one try block, so that a failure at any step comes back as a result
 * and no exception reaches the caller.
 */
#include "app/startup_web_check.h"

#include "delivery/kivo_web_client.h"

#include <exception>

std::optional<TWebSyncResult> runStartupWebCheck(const QString &mainDatabaseParams)
{
    TWebSettings settings;
    try {
        if (!LoadWebSettingsFromMailIni(settings))
            return std::nullopt;
        // Set after the load, so they replace whatever the file gave.
        settings.TimeoutMS = 1200;
        settings.RetryMax = 0;
        TKivoWebClient client(settings, mainDatabaseParams);
        return client.EnsureMeterCountAligned();
    } catch (const std::exception &error) {
        return TWebSyncResult{false, 0, QStringLiteral("Startup web check skipped: ") + QString::fromUtf8(error.what())};
    } catch (...) {
        return TWebSyncResult{false, 0, QStringLiteral("Startup web check skipped: unknown error")};
    }
}
