/*
 * Builds a frameless dialog of fixed size whose content sits in one framed panel. Closing by the
 * button runs through an action: the click triggers acClose, which accepts the dialog.
 */
#include "app/ui/about_box.h"

#include "util/file_version.h"
#include "util/lang_res.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame *bevel(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

QString TfAbout::productLine()
{
    // __DATE__ is the day this source file was compiled, in the form "Mmm dd yyyy", while the
    // version is read from the program file at each call.
    return QStringLiteral("Vemra-Lok v.%1  (%2)").arg(GetFileVersionText(QCoreApplication::applicationFilePath()), QLatin1String(__DATE__));
}

TfAbout::TfAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fAbout"));
    // Not visible on the box itself, which has no title bar, but window lists can show it.
    setWindowTitle(GetLangResText(252));
    setFixedSize(360, 233);

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *outer = new QVBoxLayout(this);
    // Without margins the panel fills the dialog, and its frame serves as the window's border.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto *layout = new QVBoxLayout(panel);
    auto *product = new QLabel(productLine(), panel);
    QFont bold = product->font();
    bold.setBold(true);
    // Scales the default size, so 10 points become 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    product->setFont(bold);
    layout->addWidget(product);
    layout->addWidget(bevel(panel));
    layout->addWidget(new QLabel(QStringLiteral("Vemra-Lok"), panel));
    layout->addWidget(new QLabel(langPick(QString::fromUtf8("IEC 62056-21 sayaç okuma istasyonu"),
                                           QStringLiteral("IEC 62056-21 meter reading station"),
                                           QString::fromUtf8("IEC 62056-21 Zählerauslesestation")),
                                  panel));
    layout->addWidget(bevel(panel));
    layout->addStretch(1);

    auto *acClose = new QAction(QStringLiteral("Kapat"), this);
    acClose->setObjectName(QStringLiteral("acClose"));
    acClose->setToolTip(QStringLiteral("Kapat"));
    connect(acClose, &QAction::triggered, this, &QDialog::accept);

    m_btnClose = new QPushButton(GetLangResText(253), panel);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    // Goes through the action and not straight to accept, so disabling acClose would also leave
    // the button without effect.
    connect(m_btnClose, &QPushButton::clicked, acClose, &QAction::trigger);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnClose);
    layout->addLayout(buttons);
}
