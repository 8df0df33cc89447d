#pragma once

#include <QAbstractItemView>
#include <QComboBox>

// The port chooser of the manual reading bar: a drop-down that reports its
// list opening and closing, so the list can be filled again each time.
// Qt also asks a combo box to hide its list when no list is open (when the
// box is disabled, for one): that is no closing.
class PortComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortComboBox)

public:
    explicit PortComboBox(QWidget *parent = nullptr) : QComboBox(parent) {}

    void showPopup() override
    {
        Q_EMIT popupOpening();
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        const bool wasOpen = view()->isVisible();
        QComboBox::hidePopup();
        if (wasOpen)
            Q_EMIT popupClosed();
    }

Q_SIGNALS:
    void popupOpening();
    // The operator closed the open list.
    void popupClosed();
};
