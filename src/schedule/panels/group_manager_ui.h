#pragma once

#include "schedule/panels/baglanti_info.h"

#include <QString>

#include <optional>
#include <vector>

// What the group manager's operations ask of their window: the dialogs a
// click opens, the messages and the refresh of the main window. The window
// implements it; tests answer with fakes. Window thread only.
class GroupManagerUi
{
public:
    virtual ~GroupManagerUi() = default;

    // The connection chooser; true with the chosen key.
    virtual bool chooseConnection(const std::vector<TBaglantiInfo> &rows, QString &bagKey) = 0;
    // "Delete this group?" in the interface language; true for OK.
    virtual bool confirmDeleteGroup() = 0;
    // The add-meter input dialog; none when cancelled.
    virtual std::optional<QString> askMeterNumber(const QString &caption, const QString &prompt,
                                                  const QString &initial) = 0;
    // The remove-meter question; true for Yes.
    virtual bool confirmRemoveMeter(const QString &question) = 0;
    // A simple message box.
    virtual void showMessage(const QString &text) = 0;
    // The window's status bar.
    virtual void showStatus(const QString &text) = 0;
    // Posts the recent readings in the background; must not throw.
    virtual void postRecentReadings() = 0;
    // The main window's group panel and its buttons (`RefreshOtoGrupList`,
    // `UpdateOtoButtons`).
    virtual void refreshMainWindow() = 0;

protected:
    GroupManagerUi() = default;
    GroupManagerUi(const GroupManagerUi &) = default;
    GroupManagerUi &operator=(const GroupManagerUi &) = default;
};
