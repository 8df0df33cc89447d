#pragma once

#include <QComboBox>

// The language drop-down ("TR", "EN", "DE"; item index = language index).
// Reports only a choice the operator made in its list (a click or Enter on
// an item): closing the list with Esc, disabling, hiding or minimising it
// reports nothing.
class LanguageCombo final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageCombo)

public:
    explicit LanguageCombo(QWidget *parent = nullptr);

Q_SIGNALS:
    // The operator picked the item of this index (also the one already shown).
    void languagePicked(int itemIndex);
};
