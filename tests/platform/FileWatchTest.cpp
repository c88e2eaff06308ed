// Noticing that a file changed elsewhere: comparing it with a version read earlier, and the watch
// that tells when to compare.
#include "platform/FileWatch.h"
#include "platform/FileAccess.h"
#include "platform/FileWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

using ql::FileStanding;

// Runs the event loop until `done` holds or 20 seconds have passed.
bool waitFor(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    return done();
}

const QByteArray Original = "<list>one</list>";

// The file a version was read of, and what happens to it before it is compared again.
TEST(CheckFile, TellsSameChangedOrMissing)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &)> change;
        FileStanding expected;
    } cases[] = {
        { "untouched", [](const QString &) {}, FileStanding::Same },
        { "touched",
            [](const QString &path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_TRUE(file.setFileTime(
                    QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
            },
            FileStanding::Same },
        { "the same bytes put in place anew",
            [](const QString &path) { ql::writeFileAtomically(path, Original); }, FileStanding::Same },
        { "other bytes, as many",
            [](const QString &path) { ql::writeFileAtomically(path, "<list>two</list>"); },
            FileStanding::Changed },
        { "other bytes, more", [](const QString &path) { ql::writeFileAtomically(path, Original + "\n"); },
            FileStanding::Changed },
        { "removed", [](const QString &path) { QFile::remove(path); }, FileStanding::Missing },
        { "a link that leads nowhere",
            [](const QString &path) {
                QFile::remove(path);
                ASSERT_TRUE(QFile::link(path + QStringLiteral(".gone"), path));
            },
            FileStanding::Missing },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("list.ql1"));
        const ql::FileIdentity known = ql::writeFileAtomically(path, Original);
        c.change(path);

        const ql::FileCheck check = ql::checkFile(path, known);
        EXPECT_EQ(check.standing, c.expected);
        if (c.expected == FileStanding::Same) {
            // The file as it is now, so that the next look needs no read.
            EXPECT_EQ(check.identity, ql::readRegularFile(path).identity);
            EXPECT_EQ(ql::checkFile(path, check.identity).standing, FileStanding::Same);
        }
    }
}

// A writer that replaces the file by a rename is noticed, and so is every later one: the watch
// follows the new file, not the removed one.
TEST(FileWatch, ReplacedByRename_IsToldEachTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.ql1"));
    ql::writeFileAtomically(path, Original);
    ql::FileWatch watch;
    int settled = 0;
    QObject::connect(&watch, &ql::FileWatch::settled, [&] { ++settled; });
    watch.watch(path);
    ASSERT_TRUE(watch.watchesFile());

    for (int write = 1; write <= 3; ++write) {
        SCOPED_TRACE(write);
        ql::writeFileAtomically(path, Original + QByteArray(write, '\n'));
        ASSERT_TRUE(waitFor([&] { return settled >= write; }));
        EXPECT_TRUE(watch.watchesFile());
    }
}

// A burst of events (many small writes) is told once it settles, not once per event.
TEST(FileWatch, Burst_IsToldOnceItSettles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.ql1"));
    ql::writeFileAtomically(path, Original);
    ql::FileWatch watch;
    int settled = 0;
    QObject::connect(&watch, &ql::FileWatch::settled, [&] { ++settled; });
    watch.watch(path);

    // A settling time well above the pauses between the writes, even on a busy machine.
    const int settle = ql::FileWatch::settleMs();
    ql::FileWatch::setSettleMs(500);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    for (int piece = 0; piece < 10; ++piece) {
        file.write("x");
        file.flush();
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    file.close();
    ASSERT_TRUE(waitFor([&] { return settled > 0; }));
    ql::FileWatch::setSettleMs(settle);
    EXPECT_EQ(settled, 1);
}

// A file removed and made again later is watched again; a watch moved to another path, or to none,
// tells nothing more of the old one.
TEST(FileWatch, FileComesBack_IsWatchedAgain_AndAnUnwatchedPathIsQuiet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.ql1"));
    ql::writeFileAtomically(path, Original);
    ql::FileWatch watch;
    int settled = 0;
    QObject::connect(&watch, &ql::FileWatch::settled, [&] { ++settled; });
    watch.watch(path);

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitFor([&] { return settled == 1; }));
    EXPECT_FALSE(watch.watchesFile());
    ql::writeFileAtomically(path, Original);
    ASSERT_TRUE(waitFor([&] { return settled == 2; }));
    EXPECT_TRUE(watch.watchesFile());

    // Two watches of one folder: the one that stops watching takes nothing from the other.
    const QString other = dir.filePath(QStringLiteral("other.ql1"));
    ql::writeFileAtomically(other, Original);
    ql::FileWatch second;
    int secondSettled = 0;
    QObject::connect(&second, &ql::FileWatch::settled, [&] { ++secondSettled; });
    second.watch(other);
    watch.watch(QString());
    ql::writeFileAtomically(other, "changed");
    ASSERT_TRUE(waitFor([&] { return secondSettled == 1; }));
    EXPECT_EQ(settled, 2);
}

} // namespace
