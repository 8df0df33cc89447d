#pragma once

#include <QStringList>

// Every balloon that code of this test binary asks a real QSystemTrayIcon to
// show, as "title|text", in order. The offscreen platform has no tray to show
// one on, so the binary takes the icon's showMessage itself and keeps what it
// was asked (tray_messages.cpp).
QStringList trayMessagesShown();
void forgetTrayMessages();
