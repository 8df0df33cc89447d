#include "app/main_window.h"

TfMain::TfMain(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vemra-Lok"));
    resize(1280, 800);
}
