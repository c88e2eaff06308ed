// Undo and Redo from the main window's keys: a task added with quick add is taken away and
// brought back, the unsaved mark follows, and the undo goes on after Save and a reopen. A cell
// editor with typing keeps Ctrl+Z for itself.
#include "MainWindowFixture.h"

#include "tasks/TaskGrid.h"
#include "tasks/TaskGridModel.h"

#include <QAction>

namespace {

class UndoRedoTest : public MainWindowFixture
{
protected:
    ql::TfrTasks &frame() { return *main().ActiveTasksFrame(); }

    void openPlan(const QString &path)
    {
        main().show();
        openList(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame().IsOpening(); }, 20000));
        QApplication::setActiveWindow(&main());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    }

    QStringList tasks()
    {
        ql::ClientTable &table = frame().cdsTasks();
        const ql::Field &task = table.RequireField(QStringLiteral("Task"));
        QStringList texts;
        for (int row = 1; row <= table.RowCount(); ++row)
            texts << table.ViewValue(row, task).text();
        return texts;
    }

    // Presses the key where the user is (the focus is in the entry box after quick add), once the
    // command before it is over.
    void press(const QKeySequence &key)
    {
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keySequence(focus, key);
    }
};

const QKeySequence Undo(Qt::CTRL | Qt::Key_Z);
const QKeySequence RedoY(Qt::CTRL | Qt::Key_Y);
const QKeySequence RedoShiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);

TEST_F(UndoRedoTest, QuickAddUndoneAndRedoneByKeysAndAfterAReopen)
{
    const QString path = writeList(QStringLiteral("Plan.ql1"), { QStringLiteral("one") });
    openPlan(path);
    QAction *undo = main().findChild<QAction *>(QStringLiteral("Undo1"));
    QAction *redo = main().findChild<QAction *>(QStringLiteral("Redo1"));
    ASSERT_TRUE(undo && redo);
    // The list's own first task can be undone; nothing can be redone yet.
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    typeTask(QStringLiteral("two"));
    ASSERT_EQ(tasks(), QStringList({ "one", "two" }));
    ASSERT_TRUE(frame().Edit2->hasFocus());

    press(Undo);
    EXPECT_EQ(tasks(), QStringList({ "one" }));
    // Back where the list was opened: nothing is unsaved.
    EXPECT_FALSE(frame().Modified());
    QApplication::processEvents();
    EXPECT_TRUE(redo->isEnabled());

    press(RedoY);
    EXPECT_EQ(tasks(), QStringList({ "one", "two" }));
    EXPECT_TRUE(frame().Modified());
    press(Undo);
    press(RedoShiftZ);
    EXPECT_EQ(tasks(), QStringList({ "one", "two" }));
    QApplication::processEvents();
    EXPECT_FALSE(redo->isEnabled());

    main().actSaveExecute();
    ASSERT_FALSE(frame().Modified());
    ASSERT_EQ(tasksIn(path), QStringList({ "one", "two" }));
    main().actCloseExecute();
    ASSERT_EQ(tabs().count(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(undo->isEnabled());

    // Read at once, and read on a worker as a large list is, which sorts the undo steps there.
    const qint64 backgroundBytes = ql::TfrTasks::backgroundOpenBytes();
    for (const bool onWorker : { false, true }) {
        SCOPED_TRACE(onWorker ? "read on a worker" : "read at once");
        ql::TfrTasks::setBackgroundOpenBytes(onWorker ? 0 : backgroundBytes);
        openPlan(path);
        QApplication::processEvents();
        EXPECT_TRUE(undo->isEnabled());
        frame().Edit2->setFocus();
        press(Undo);
        EXPECT_EQ(tasks(), QStringList({ "one" }));
        EXPECT_TRUE(frame().Modified());
        press(RedoY);
        EXPECT_EQ(tasks(), QStringList({ "one", "two" }));
        EXPECT_FALSE(frame().Modified());
        main().actCloseExecute();
        ASSERT_EQ(tabs().count(), 0);
    }
    ql::TfrTasks::setBackgroundOpenBytes(backgroundBytes);
}

TEST_F(UndoRedoTest, CellEditorKeepsItsOwnUndo)
{
    const QString path = writeList(QStringLiteral("Plan.ql1"), { QStringLiteral("one") });
    openPlan(path);
    ql::TaskGridModel *model = frame().DBGrid1->taskModel();
    frame().DBGrid1->setFocus();
    frame().DBGrid1->setCurrentIndex(model->index(0, ql::TaskGridModel::columnOf(QStringLiteral("Task"))));
    QTest::keyClick(frame().DBGrid1, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(frame().DBGrid1->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral(" more"));
    ASSERT_EQ(editor->text(), QStringLiteral("one more"));

    QTest::keySequence(editor, Undo);
    EXPECT_EQ(editor->text(), QStringLiteral("one"));
    // The list's undo did not run: its task is still there and still being edited.
    EXPECT_EQ(frame().cdsTasks().RowCount(), 1);
    EXPECT_TRUE(frame().cdsTasks().IsEditing());
}

// What a command does within one turn of the event loop is one step; the next command's changes are
// another.
TEST_F(UndoRedoTest, EachCommandIsOneStep)
{
    openPlan(writeList(QStringLiteral("Plan.ql1"), { QStringLiteral("one"), QStringLiteral("two") }));
    ql::ClientTable &table = frame().cdsTasks();
    const auto statusOfFirst
        = [&] { return table.ViewValue(1, table.RequireField(QStringLiteral("Status"))).text(); };
    const QString before = statusOfFirst();
    table.MoveFirst();
    table.EditRow();
    table.SetText(QStringLiteral("Status"), QStringLiteral("Paused"));
    table.PostRow();
    table.MoveLast();
    table.DeleteRow();
    QApplication::processEvents();
    typeTask(QStringLiteral("three"));
    QApplication::processEvents();
    ASSERT_EQ(tasks(), QStringList({ "one", "three" }));

    frame().Undo();
    EXPECT_EQ(tasks(), QStringList({ "one" }));
    EXPECT_EQ(statusOfFirst(), QStringLiteral("Paused"));
    frame().Undo();
    EXPECT_EQ(tasks(), QStringList({ "one", "two" }));
    EXPECT_EQ(statusOfFirst(), before);
    frame().Redo();
    EXPECT_EQ(tasks(), QStringList({ "one" }));
    EXPECT_EQ(statusOfFirst(), QStringLiteral("Paused"));
}

} // namespace
