#pragma once

#include "readings/views/watch_choices.h"

#include <QDialog>

class QTableWidget;

// "Ekranda Gösterilecek OBIS Kodları": which codes the watch screen shows,
// in which order, and which of them the screen log keeps.
class ObisChooserDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ObisChooserDialog)

public:
    ObisChooserDialog(const QList<ObisChoice> &items, QWidget *parent = nullptr);

    QList<ObisChoice> choices() const { return m_list.items(); }

private:
    void fill(const QList<int> &selectedRows = {});
    QList<int> selectedRows() const;
    void itemChanged(int row, int column);

    ObisChoiceList m_list;
    QTableWidget *m_table;
    bool m_filling = false;
};
