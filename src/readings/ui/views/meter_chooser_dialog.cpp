/*
 * Shows meters as a list with check boxes and returns an edited copy of the choices. Ticks live in
 * the list widget until choices() reads them, so the caller's own items never change.
 */
#include "readings/ui/views/meter_chooser_dialog.h"

#include "util/lang_res.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

MeterChooserDialog::MeterChooserDialog(QList<MeterChoice> items, QWidget *parent)
    : QDialog(parent), m_items(std::move(items)), m_list(new QListWidget(this))
{
    setWindowTitle(GetLangResText(358));
    resize(340, 420);
    auto *layout = new QVBoxLayout(this);
    for (const MeterChoice &meter : m_items) {
        // Passing m_list as parent appends the item at once, which makes list row n the entry n of
        // m_items.
        auto *item = new QListWidgetItem(meter.text, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(meter.checked ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(GetLangResText(8), this);
    auto *cancel = new QPushButton(GetLangResText(1), this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QList<MeterChoice> MeterChooserDialog::choices() const
{
    QList<MeterChoice> chosen = m_items;
    // Relies on that shared numbering: the text and other fields come from m_items, and only the
    // tick is taken from the widget.
    for (int row = 0; row < chosen.size(); ++row)
        chosen[row].checked = m_list->item(row)->checkState() == Qt::Checked;
    return chosen;
}
