#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <QWidget>

// What a user does to the windows of a widget test.

// Every 50 ms while `watch` runs, each shown message box is closed with OK,
// so that messages that do not wait leave nothing open between the steps.
// Starts `watch`; the caller stops it.
inline void startClosingMessageBoxes(QTimer &watch)
{
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                box->done(QMessageBox::Ok);
        }
    });
    watch.start();
}

// A left click at `local` in `widget`, as the mouse gives it.
inline void clickAt(QWidget *widget, QPoint local)
{
    const QPointF global = widget->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
