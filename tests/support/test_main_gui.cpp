#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The offscreen platform; a run may give it options of its own (a screen
    // size through "offscreen:configfile=...").
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
