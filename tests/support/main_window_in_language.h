#pragma once

#include "app/main_window.h"
#include "db/tf_dm.h"
#include "platform/registry.h"

#include <QString>

#include <memory>

// A main window on `dm` that starts in the language `dil` (the language is
// taken only with a valid "Goster" beside it in the registry).
inline std::unique_ptr<TfMain> mainWindowInLanguage(TfDm *dm, int dil)
{
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(dil));
    return std::make_unique<TfMain>(nullptr, dm);
}
