// Shared main of the test programs: one application object per program, the locale pinned to
// en_US so that formats and collation do not depend on the machine.
#include "platform/SystemFormats.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // What the code keeps in the user's data folder (the backups of the lists a test saves) goes to
    // a folder of this run, also for the programs the tests start.
    const QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QCoreApplication app(argc, argv);
    ql::SystemFormats::pin(QLocale(QLocale::English, QLocale::UnitedStates));
    return RUN_ALL_TESTS();
}
