#pragma once

#include "readings/views/watch_choices.h"

#include <QDialog>

class QListWidget;

// "Ekranda Gösterilecek Sayaçlar": which meters the watch screen shows.
class MeterChooserDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeterChooserDialog)

public:
    MeterChooserDialog(QList<MeterChoice> items, QWidget *parent = nullptr);

    QList<MeterChoice> choices() const;

private:
    QList<MeterChoice> m_items;
    QListWidget *m_list;
};
