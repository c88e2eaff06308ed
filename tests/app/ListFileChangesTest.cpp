// A list's file changed by another program while the window holds it: a real quillon-cli process
// writes it, the tab notices and reloads it when it has no unsaved changes, says so when it has,
// and tells of a file deleted or moved away until it comes back.
#include "MainWindowFixture.h"

#include "operations/ListOpening.h"
#include "operations/ViewFiltering.h"
#include "platform/FileWatch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QThreadPool>

namespace {

using Kind = ql::ScriptedUi::Kind;
using ql::Answer;

const QString ReloadedNote = QStringLiteral("Reloaded: the file was changed outside this window.");
const QString ChangedNote = QStringLiteral("The file was changed outside this window. This list has unsaved "
                                           "changes, so it was not reloaded: Save will merge the two.");

class ListFileChangesTest : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        ql::TfrTasks::setBackgroundOpenBytes(m_previousBytes);
        ql::listWorkers().waitForDone();
        MainWindowFixture::TearDown();
    }

    ql::TfrTasks &frame() { return *main().ActiveTasksFrame(); }
    QString note() { return frame().StatusBar1->currentMessage(); }

    // The Status of the tab's task with this ID.
    QString statusOf(qint64 id)
    {
        ql::ClientTable &table = frame().cdsTasks();
        const ql::Field &idField = table.RequireField(QStringLiteral("ID"));
        const ql::Field &status = table.RequireField(QStringLiteral("Status"));
        for (int row = 1; row <= table.RowCount(); ++row)
            if (table.ViewValue(row, idField).toInteger() == id)
                return table.ViewValue(row, status).text();
        return QStringLiteral("(no such task)");
    }

    // The window looks at the file as a settled burst of events would have it look: what a test
    // checks after this is not left to a watch that has not fired yet.
    void letTheWatchSettle()
    {
        QTest::qWait(ql::FileWatch::settleMs() * 3);
        frame().CheckListFile();
    }

    // Plan.ql1 with tasks one .. five, and `more` tasks after them whose texts hold no "o", open in
    // the window.
    QString openPlan(int more = 0)
    {
        QStringList tasks { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
            QStringLiteral("four"), QStringLiteral("five") };
        for (int i = 1; i <= more; ++i)
            tasks << QStringLiteral("task %1").arg(i);
        const QString path = writeList(QStringLiteral("Plan.ql1"), tasks);
        openList(path);
        // A list read on a worker is shown once it is read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !frame().IsOpening(); }, 20000));
        m_ui.clear();
        return path;
    }

    qint64 m_previousBytes = ql::TfrTasks::backgroundOpenBytes();
};

// With no unsaved changes the tab takes another program's change on its own, small list or large
// (read on a worker, its search built again in idle turns), and keeps the order, the search, its
// text and the task the cursor is on.
TEST_F(ListFileChangesTest, UnmodifiedList_ReloadsKeepingOrderSearchAndCursor)
{
    const struct
    {
        const char *name;
        bool onWorker;
        int more; // tasks beyond the five the search looks through
    } cases[] = { { "read at once", false, 0 }, { "read on a worker", true, 0 },
        { "searched in idle turns", true, ql::ViewFiltering::BackgroundRows } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ql::TfrTasks::setBackgroundOpenBytes(c.onWorker ? 0 : m_previousBytes);
        const QString path = openPlan(c.more);
        // Ordered by task text, searched for "o" (one, two, four), on task "two".
        const int byTask = frame().cbOrder->findText(QStringLiteral("Task"));
        frame().cbOrder->setCurrentIndex(byTask);
        emit frame().cbOrder->activated(byTask);
        frame().edSearch->setText(QStringLiteral("o"));
        QTest::keyClick(frame().edSearch, Qt::Key_Return);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame().viewPending() && frame().pendingOrder().isEmpty(); }));
        ASSERT_TRUE(frame().cdsTasks().LocateRow(QStringLiteral("ID"), ql::Value::integer(2)));
        const QString order = frame().cdsTasks().IndexName();

        runCli({ QStringLiteral("do"), path, QStringLiteral("4"), QStringLiteral("complete") });
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(4) == QLatin1String("Complete"); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !frame().IsOpening() && !frame().viewPending() && frame().pendingOrder().isEmpty();
        }));

        EXPECT_EQ(note(), ReloadedNote);
        EXPECT_EQ(frame().statusPanelText(1), QStringLiteral("Reloaded"));
        EXPECT_FALSE(frame().Modified());
        EXPECT_FALSE(frame().ChangedOnDisk());
        EXPECT_EQ(captions(), QStringList { "Plan" });
        EXPECT_EQ(frame().cdsTasks().AsInteger(QStringLiteral("ID")), 2);
        EXPECT_EQ(frame().cdsTasks().IndexName(), order);
        EXPECT_EQ(frame().cbOrder->currentText(), QStringLiteral("Task"));
        EXPECT_EQ(frame().edSearch->text(), QStringLiteral("o"));
        EXPECT_TRUE(frame().cdsTasks().Filtered());
        EXPECT_EQ(frame().cdsTasks().RowCount(), 3) << "one, two, four";
        EXPECT_TRUE(errors().isEmpty());

        // The tab now holds the file's version: the next Save writes without asking, and the note
        // goes with the first change.
        typeTask(QStringLiteral("more"));
        EXPECT_TRUE(note().isEmpty());
        main().actSaveExecute();
        EXPECT_TRUE(m_ui.prompts().empty());
        EXPECT_EQ(tasksIn(path).size(), 6 + c.more);
        m_ui.clear();
        while (tabs().count() > 0)
            delete tabs().widget(0);
    }
}

// With unsaved changes the tab keeps them: it says that the file changed and that Save will ask,
// and Save then merges both sides' changes instead of writing over the other program's.
TEST_F(ListFileChangesTest, ModifiedList_IsNotReloaded_AndSaveMerges)
{
    const QString path = openPlan();
    typeTask(QStringLiteral("typed in the window"));
    runCli({ QStringLiteral("do"), path, QStringLiteral("4"), QStringLiteral("complete") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame().ChangedOnDisk(); }, 20000));

    EXPECT_EQ(note(), ChangedNote);
    EXPECT_TRUE(frame().Modified());
    EXPECT_EQ(statusOf(4), QString());
    EXPECT_EQ(frame().cdsTasks().RowCount(), 6);
    EXPECT_EQ(captions(), QStringList { "Plan *" });
    // Further edits keep the note: the file is still not the tab's.
    typeTask(QStringLiteral("and another"));
    EXPECT_EQ(note(), ChangedNote);

    m_ui.clear();
    main().actSaveExecute();
    EXPECT_TRUE(m_ui.prompts().empty());
    EXPECT_FALSE(frame().ChangedOnDisk());
    EXPECT_FALSE(frame().Modified());
    EXPECT_EQ(statusOf(4), QStringLiteral("Complete"));
    EXPECT_EQ(tasksIn(path).size(), 7);
    EXPECT_TRUE(tasksIn(path).contains(QStringLiteral("and another")));
}

// The window's own saves, a rewrite of the same bytes and a touch are no change: nothing is
// reloaded and nothing is said.
TEST_F(ListFileChangesTest, OwnSaveAndSameBytes_AreNoChange)
{
    const QString path = openPlan();
    typeTask(QStringLiteral("typed"));
    main().actSaveExecute();
    ASSERT_EQ(frame().statusPanelText(1), QStringLiteral("Saved"));
    letTheWatchSettle();
    EXPECT_EQ(frame().statusPanelText(1), QStringLiteral("Saved"));
    EXPECT_TRUE(note().isEmpty());
    EXPECT_FALSE(frame().ChangedOnDisk());

    runCli({ QStringLiteral("copy"), path, path });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    letTheWatchSettle();
    EXPECT_EQ(frame().statusPanelText(1), QStringLiteral("Saved"));
    EXPECT_TRUE(note().isEmpty());
    EXPECT_FALSE(frame().ChangedOnDisk());
}

// A file deleted or moved away marks its tab and Save asks where the list goes; a file that comes
// back to the path unmarks it, and a changed one is then reloaded.
TEST_F(ListFileChangesTest, FileDeletedOrMovedAway_TabSaysSo_UntilItComesBack)
{
    const struct
    {
        const char *name;
        bool moved; // moved away rather than deleted
        bool comesBackChanged;
    } cases[] = {
        { "moved away and back", true, false },
        { "deleted, then put back changed", false, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = openPlan();
        const QString away = listPath(QStringLiteral("elsewhere.ql1"));
        QFile::remove(away);
        if (c.moved)
            ASSERT_TRUE(QFile::rename(path, away));
        else
            ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame().ListFileMissing(); }, 20000));
        EXPECT_EQ(captions(), QStringList { "Plan (deleted)" });
        EXPECT_EQ(note(),
            QStringLiteral("The file \"%1\" was deleted or moved away. Save will ask where to save the list.")
                .arg(path));
        typeTask(QStringLiteral("typed"));
        EXPECT_EQ(captions(), QStringList { "Plan * (deleted)" });

        if (c.comesBackChanged) {
            // A synchronising program puts a newer version in its place; the tab is modified, so the
            // file is not reloaded but told.
            writeList(QStringLiteral("Plan.ql1"), { QStringLiteral("from the other machine") });
            ASSERT_TRUE(QTest::qWaitFor([&] { return !frame().ListFileMissing(); }, 20000));
            EXPECT_TRUE(frame().ChangedOnDisk());
            EXPECT_EQ(note(), ChangedNote);
        } else {
            ASSERT_TRUE(QFile::rename(away, path));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !frame().ListFileMissing(); }, 20000));
            EXPECT_FALSE(frame().ChangedOnDisk());
            EXPECT_TRUE(note().isEmpty());
            // Back to normal: Save writes the file in place.
            main().actSaveExecute();
            EXPECT_TRUE(m_ui.prompts().empty());
            EXPECT_EQ(tasksIn(path).size(), 6);
        }
        EXPECT_EQ(captions(), QStringList { c.comesBackChanged ? "Plan *" : "Plan" });
        m_ui.clear();
        while (tabs().count() > 0)
            delete tabs().widget(0);
        QFile::remove(path);
    }
}

// Save of a list whose file is gone asks where to write it, even before the watch has told of it;
// cancelling writes nothing anywhere.
TEST_F(ListFileChangesTest, Save_FileGone_AsksWhereToWrite)
{
    for (const bool cancel : { true, false }) {
        SCOPED_TRACE(cancel ? "cancelled" : "saved elsewhere");
        const QString path = openPlan();
        typeTask(QStringLiteral("typed"));
        ASSERT_TRUE(QFile::remove(path));
        const QString copy = listPath(QStringLiteral("Rescued.ql1"));
        m_ui.answerSaveFile(cancel ? QString() : copy);
        main().actSaveExecute();

        EXPECT_EQ(saveDialogs(), 1);
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path)) << "nothing written back to the old path";
        if (cancel) {
            EXPECT_EQ(captions(), QStringList { "Plan * (deleted)" });
            EXPECT_TRUE(frame().Modified());
        } else {
            EXPECT_EQ(captions(), QStringList { "Rescued" });
            EXPECT_EQ(frame().ListFileName(), copy);
            EXPECT_FALSE(frame().ListFileMissing());
            EXPECT_EQ(tasksIn(copy).size(), 6);
        }
        m_ui.clear();
        while (tabs().count() > 0)
            delete tabs().widget(0);
    }
}

// A file another program is still writing (cut off in the middle) is not taken: the tab stays as
// it was and says why; the finished file is then reloaded.
TEST_F(ListFileChangesTest, HalfWrittenFile_IsNotTaken_TheFinishedOneIs)
{
    for (const bool large : { false, true }) {
        SCOPED_TRACE(large ? "read on a worker" : "read at once");
        ql::TfrTasks::setBackgroundOpenBytes(large ? 0 : m_previousBytes);
        const QString path = openPlan();
        const QString done = listPath(QStringLiteral("done.ql1"));
        runCli({ QStringLiteral("copy"), path, done });
        runCli({ QStringLiteral("do"), done, QStringLiteral("4"), QStringLiteral("complete") });
        const QByteArray finished = readAll(done);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(finished.left(finished.size() / 2));
        file.flush();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return note().startsWith(QLatin1String("Not reloaded:")); }, 20000));
        EXPECT_TRUE(note().startsWith(QLatin1String(
            "Not reloaded: the file was changed outside this window but cannot be read as a list.")))
            << note().toStdString();
        EXPECT_TRUE(frame().ChangedOnDisk());
        EXPECT_EQ(frame().cdsTasks().RowCount(), 5);
        EXPECT_EQ(statusOf(4), QString());
        EXPECT_TRUE(errors().isEmpty()) << "told in the status bar, not in an error box";

        file.write(finished.mid(finished.size() / 2));
        file.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(4) == QLatin1String("Complete"); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame().IsOpening(); }));
        EXPECT_EQ(note(), ReloadedNote);
        EXPECT_FALSE(frame().ChangedOnDisk());
        m_ui.clear();
        while (tabs().count() > 0)
            delete tabs().widget(0);
    }
}

// A change the watch did not tell of (a network or synchronised folder) is found when the window
// is activated again.
TEST_F(ListFileChangesTest, WindowActivation_FindsAChangeTheWatchMissed)
{
    main().show();
    const QString path = openPlan();
    QApplication::setActiveWindow(&main());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    // The watch waits far longer than the test.
    const int settle = ql::FileWatch::settleMs();
    ql::FileWatch::setSettleMs(60 * 60 * 1000);
    const auto restore = qScopeGuard([settle] { ql::FileWatch::setSettleMs(settle); });
    runCli({ QStringLiteral("do"), path, QStringLiteral("4"), QStringLiteral("complete") });

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(statusOf(4), QString());
    QApplication::setActiveWindow(&main());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    EXPECT_EQ(statusOf(4), QStringLiteral("Complete"));
    EXPECT_EQ(note(), ReloadedNote);
}

} // namespace
