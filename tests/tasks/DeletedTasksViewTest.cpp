// "Deleted tasks" in Only Show: the grid shows the list's deleted tasks, read-only, and Restore
// Task brings one back into the list.
#include "TaskListFixture.h"

#include "operations/TaskViews.h"

#include <QAction>
#include <QHeaderView>
#include <QToolButton>

namespace {

using ql::ClientTable;
using ql::TfrTasks;

class DeletedTasksViewTest : public TaskListFixture
{
protected:
    // A list of five tasks, "Task 1" to "Task 5" (IDs 1 to 5), of which 2 and 4 were deleted before
    // it was saved; opened unmodified.
    TfrTasks &listWithDeletedTasks()
    {
        ClientTable table;
        table.ReadFromFile(writeList(QStringLiteral("Plan.ql1"),
            { QStringLiteral("Task 1"), QStringLiteral("Task 2 milk"), QStringLiteral("Task 3"),
                QStringLiteral("Task 4 milk"), QStringLiteral("Task 5") }));
        for (const int id : { 2, 4 }) {
            EXPECT_TRUE(table.LocateRow(ql::TaskField::ID, ql::Value::integer(id)));
            table.DeleteRow();
        }
        const QString file = path(QStringLiteral("Plan.ql1"));
        table.WriteToFile(file, ql::DataFormat::XmlUtf8);
        return loadedList(file, QStringLiteral("Plan"));
    }

    static void pick(QComboBox *box, const QString &item)
    {
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // The IDs the grid shows, in its order.
    static QString shownIds(TfrTasks &frame)
    {
        QAbstractItemModel *model = frame.DBGrid1->model();
        const int column = ql::TaskGridModel::columnOf(ql::TaskField::ID);
        QStringList ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->index(row, column).data().toString();
        return ids.join(u' ');
    }

    static bool enabled(TfrTasks &frame, const char *name)
    {
        auto *action = frame.findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action && action->isEnabled();
    }
};

TEST_F(DeletedTasksViewTest, OnlyShow_HasTheDeletedTasksAfterTheElevenViews)
{
    TfrTasks &frame = newList();
    QStringList items;
    for (int i = 0; i < frame.cbShow->count(); ++i)
        items << frame.cbShow->itemText(i);
    EXPECT_EQ(items, ql::TaskViews::ViewItems() + QStringList { QStringLiteral("Deleted tasks") });
    EXPECT_EQ(ql::TaskViews::ViewItems().size(), 11);
}

// The view lists exactly the deleted tasks and changes nothing: no cell takes an edit, no key adds
// or deletes a task, the task commands are disabled, and those that reach the frame from elsewhere
// say to choose Restore. Sort by and the search work on it.
TEST_F(DeletedTasksViewTest, DeletedTasks_AreShownReadOnly)
{
    TfrTasks &frame = listWithDeletedTasks();
    const size_t versions = frame.cdsTasks().Data().versions.size();
    pick(frame.cbShow, QStringLiteral("Deleted tasks"));
    ASSERT_TRUE(frame.ShowingDeletedTasks());
    EXPECT_EQ(shownIds(frame), QStringLiteral("2 4"));
    EXPECT_EQ(frame.statusPanelText(0), QStringLiteral("Items 2"));

    QAbstractItemModel *model = frame.DBGrid1->model();
    const QModelIndex cell = model->index(0, ql::TaskGridModel::columnOf(ql::TaskField::Task));
    EXPECT_EQ(cell.data().toString(), QStringLiteral("Task 2 milk"));
    EXPECT_FALSE(model->flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(cell, QStringLiteral("changed")));
    frame.DBGrid1->setFocus();
    frame.DBGrid1->setCurrentIndex(cell);
    for (const QKeySequence &key : ql::TaskGrid::ownKeys())
        QTest::keySequence(frame.DBGrid1, key);
    QTest::keyClick(frame.DBGrid1, Qt::Key_Delete);
    settle();
    EXPECT_EQ(shownIds(frame), QStringLiteral("2 4"));

    for (const char *name : { "actComplete", "actDelete", "acInProgress", "actBookmark", "actAddTask",
             "actLinkToList", "actOpenURL", "actComments", "actDetails", "acSetProgress" })
        EXPECT_FALSE(enabled(frame, name)) << name;
    EXPECT_TRUE(enabled(frame, "actCopy"));
    EXPECT_TRUE(enabled(frame, "actRestore"));
    EXPECT_FALSE(frame.Edit2->isEnabled());
    frame.Comments1Click();
    frame.Details1Click();
    EXPECT_EQ(shownMessages(ql::ScriptedUi::Kind::Message),
        QStringList(2, QStringLiteral("Choose Restore to bring a deleted task back.")));

    pick(combo(frame, "cbOrder"), QStringLiteral("Task"));
    EXPECT_EQ(shownIds(frame), QStringLiteral("2 4"));
    pick(combo(frame, "cbOrder"), QStringLiteral("ID"));
    frame.edSearch->setText(QStringLiteral("4 milk"));
    frame.bnSearch->click();
    EXPECT_EQ(shownIds(frame), QStringLiteral("4"));
    frame.SpeedButton2->click();
    EXPECT_EQ(shownIds(frame), QStringLiteral("2 4"));

    EXPECT_EQ(frame.cdsTasks().Data().versions.size(), versions);
    EXPECT_FALSE(frame.Modified());
    EXPECT_EQ(m_ui.prompts().size(), 2u);
}

// Restore brings the current deleted task back: the list is unsaved, the task leaves the view, and
// "All" shows the list again with the cursor on it and the commands back.
TEST_F(DeletedTasksViewTest, Restore_BringsTheTaskBackAndAllShowsIt)
{
    TfrTasks &frame = listWithDeletedTasks();
    pick(frame.cbShow, QStringLiteral("Deleted tasks"));
    frame.DBGrid1->setCurrentIndex(frame.DBGrid1->model()->index(1, 0));
    frame.actRestore->trigger();
    EXPECT_TRUE(m_ui.prompts().empty());
    EXPECT_EQ(shownIds(frame), QStringLiteral("2"));
    EXPECT_EQ(frame.statusPanelText(0), QStringLiteral("Items 1"));
    EXPECT_TRUE(frame.Modified());
    EXPECT_EQ(caption(frame), QStringLiteral("Plan *"));
    const ClientTable &list = frame.cdsTasks();
    EXPECT_EQ(list.ChangeLog().back().kind, 4);

    frame.actRestore->trigger();
    EXPECT_EQ(shownIds(frame), QString());
    EXPECT_FALSE(frame.actRestore->isEnabled());

    pick(frame.cbShow, QStringLiteral("All"));
    EXPECT_FALSE(frame.ShowingDeletedTasks());
    EXPECT_EQ(shownIds(frame), QStringLiteral("1 2 3 4 5"));
    EXPECT_EQ(frame.statusPanelText(0), QStringLiteral("Items 5"));
    EXPECT_EQ(list.AsInteger(ql::TaskField::ID), 2);
    EXPECT_EQ(list.AsText(ql::TaskField::Task), QStringLiteral("Task 2 milk"));
    EXPECT_EQ(frame.DBGrid1->currentIndex().row(), 1);
    EXPECT_FALSE(frame.actRestore->isEnabled());
    EXPECT_TRUE(frame.actComplete->isEnabled());
    EXPECT_TRUE(frame.Edit2->isEnabled());
    EXPECT_TRUE(frame.DBGrid1->model()->flags(frame.DBGrid1->model()->index(0, 1)) & Qt::ItemIsEditable);
}

} // namespace
