#pragma once

#include <QMainWindow>

// The station's main window: the shell that holds the ribbon, the pages and
// the log panels, and wires the controllers of the layers together.
class TfMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfMain)

public:
    explicit TfMain(QWidget *parent = nullptr);
};
