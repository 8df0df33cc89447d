#include "app/ui/language_combo.h"

LanguageCombo::LanguageCombo(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("dxbrdil"));
    addItems({QStringLiteral("TR"), QStringLiteral("EN"), QStringLiteral("DE")});
    setCurrentIndex(0);
    // `activated` comes only from the operator's choice in the list, after
    // the new index is set; programmatic changes and a popup closed without
    // a choice do not raise it.
    connect(this, &QComboBox::activated, this, &LanguageCombo::languagePicked);
}
