#pragma once

#include <QStyledItemDelegate>

class MeterListModel;

// The editors of the meter list's columns: text with the field's length
// limit, a masked password, a number for the multiplier, a port spin box
// (1 .. 65534), and drop-down lists (the COM ports accept free text). A
// choice in the connection kind's list is written into the row at once.
class MeterColumnDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeterColumnDelegate)

public:
    MeterColumnDelegate(MeterListModel &model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // A column with a drop-down list is wide enough for the list's editor
    // to show its longest item whole.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The width the drop-down editor of a column needs (0: no drop-down).
    static int listEditorWidth(int column, const QWidget *view);

private:
    MeterListModel &m_model;
};
