#pragma once

#include <QComboBox>

// The language drop-down ("TR", "EN", "DE"; item index = language index).
// Reports every close-up of its list, also when the choice did not change.
class LanguageCombo final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageCombo)

public:
    explicit LanguageCombo(QWidget *parent = nullptr);

    void hidePopup() override;

Q_SIGNALS:
    void closedUp(int itemIndex);
};
