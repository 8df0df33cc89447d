#pragma once

#include <QComboBox>

// The port chooser of the manual reading bar: a drop-down that reports its
// list opening and closing, so the list can be filled again each time.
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
        QComboBox::hidePopup();
        Q_EMIT popupClosed();
    }

Q_SIGNALS:
    void popupOpening();
    void popupClosed();
};
