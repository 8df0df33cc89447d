/*
 * Chooses a cell's editor from the column's MeterEditor kind, fills it from the model and writes
 * the result back. The view calls createEditor, then setEditorData, and setModelData when the edit
 * is committed. Drop-down lists are handled here by their text, while the other editors use the
 * base class for loading and storing. The size hint uses the same column table, so a list column
 * has room for its editor.
 */
#include "app/meters/meter_column_delegate.h"

#include "app/meters/meter_columns.h"
#include "app/meters/meter_list_model.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>

MeterColumnDelegate::MeterColumnDelegate(MeterListModel &model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QWidget *MeterColumnDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const MeterColumn &column = meterColumn(index.column());
    switch (column.editor) {
    case MeterEditor::Number: {
        auto *spin = new QDoubleSpinBox(parent);
        spin->setDecimals(5);
        spin->setRange(-1e12, 1e12);
        return spin;
    }
    case MeterEditor::Port: {
        auto *spin = new QSpinBox(parent);
        spin->setRange(1, 65534);
        return spin;
    }
    case MeterEditor::FixedList:
    case MeterEditor::BaudList:
    case MeterEditor::FreeList: {
        auto *combo = new QComboBox(parent);
        const bool free = column.editor == MeterEditor::FreeList;
        // The free list takes its entries from the model at the moment the editor opens, the other
        // lists from the column table.
        combo->addItems(free ? m_model.comPortNames() : column.items);
        combo->setEditable(free);
        if (free && column.maxLength > 0)
            combo->lineEdit()->setMaxLength(column.maxLength);
        if (column.field == MeterField::ComType) {
            // createEditor is const, but the signals are not, hence the cast. activated fires only
            // on a choice by the operator, so filling the editor in setEditorData commits nothing.
            // The commit must come before the close, as the editor is released once closed.
            auto *self = const_cast<MeterColumnDelegate *>(this);
            connect(combo, &QComboBox::activated, self, [self, combo] {
                Q_EMIT self->commitData(combo);
                Q_EMIT self->closeEditor(combo);
            });
        }
        return combo;
    }
    case MeterEditor::Check:
        return nullptr; // the view's check box
    case MeterEditor::Masked:
    case MeterEditor::Text: {
        auto *line = new QLineEdit(parent);
        // A maxLength of 0 means no limit; setting it would block all typing.
        if (column.maxLength > 0)
            line->setMaxLength(column.maxLength);
        if (column.editor == MeterEditor::Masked)
            line->setEchoMode(QLineEdit::Password);
        return line;
    }
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void MeterColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // findText compares the whole text and case by default. A value missing from an editable
        // list, such as a port that is not present now, is still shown as typed text.
        const int at = combo->findText(value.toString());
        if (at >= 0)
            combo->setCurrentIndex(at);
        else if (combo->isEditable())
            combo->setEditText(value.toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void MeterColumnDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The model receives the entry as text, so a speed arrives as "19200" and not as a number.
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

QSize MeterColumnDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(qMax(size.width(), listEditorWidth(index.column(), option.widget)));
    return size;
}

// Measures the widest item in the view's font and lets the style add the frame and arrow of a
// combo box, then adds 8 pixels. For MeterModel the wider of "LZQJ-XC" and "LZQJ-SGM" decides. An
// index outside the table, a missing view or a free list gives 0, which leaves the base width in
// sizeHint unchanged.
int MeterColumnDelegate::listEditorWidth(int columnIndex, const QWidget *view)
{
    if (columnIndex < 0 || columnIndex >= meterColumnCount() || !view)
        return 0;
    const MeterColumn &column = meterColumn(columnIndex);
    if (column.editor != MeterEditor::FixedList && column.editor != MeterEditor::BaudList)
        return 0;
    const QFontMetrics metrics = view->fontMetrics();
    int text = 0;
    for (const QString &item : column.items)
        text = qMax(text, metrics.horizontalAdvance(item));
    QStyleOptionComboBox combo;
    combo.initFrom(view);
    const QSize editor =
        view->style()->sizeFromContents(QStyle::CT_ComboBox, &combo, QSize(text, metrics.height()), view);
    return editor.width() + 8;
}
