#include "app/ui/language_combo.h"

LanguageCombo::LanguageCombo(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("dxbrdil"));
    addItems({QStringLiteral("TR"), QStringLiteral("EN"), QStringLiteral("DE")});
    setCurrentIndex(0);
}

void LanguageCombo::hidePopup()
{
    QComboBox::hidePopup();
    Q_EMIT closedUp(currentIndex());
}
