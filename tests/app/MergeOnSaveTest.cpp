// Save merges the window's changes into a version of the list that another program (a real
// quillon-cli process) saved meanwhile, and asks about each field both changed.
#include "MainWindowFixture.h"

#include "dialogs/ufrmMergeConflicts.h"
#include "operations/TaskCommands.h"
#include "operations/TaskHistory.h"
#include "platform/gui/ShowModal.h"

#include <QComboBox>
#include <QProcess>
#include <QTableWidget>

namespace {

class MergeOnSaveTest : public MainWindowFixture
{
protected:
    static qint64 progressIn(const QString &path, qint64 id)
    {
        ql::ClientTable table;
        table.ReadFromFile(path);
        EXPECT_TRUE(table.LocateRow(QStringLiteral("ID"), ql::Value::integer(id)));
        return table.AsInteger(QStringLiteral("Progress"));
    }
};

// The same task's progress set to 70 in the window and to 40 by quillon-cli: one conflict, shown
// with both values; the choice decides what the file holds, keeping this window's value keeps the
// file's in the task's history, and Cancel writes nothing.
TEST_F(MergeOnSaveTest, AFieldChangedOnBothSides_IsTheUsersChoice)
{
    const struct
    {
        const char *name;
        int choice; // index of the choice box, or -1 to cancel
        qint64 kept;
    } cases[] = { { "keep this window's", 0, 70 }, { "keep the file's", 1, 40 }, { "cancel", -1, 40 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path
            = writeList(QStringLiteral("Plan.ql1"), { QStringLiteral("one"), QStringLiteral("two") });
        openList(path);
        ql::TfrTasks &frame = *main().ActiveTasksFrame();
        ASSERT_TRUE(frame.cdsTasks().LocateRow(QStringLiteral("ID"), ql::Value::integer(2)));
        ql::TaskCommands::SetProgress(frame.cdsTasks(), 70, ql::Clock::today());
        typeTask(QStringLiteral("three"));
        runCli({ QStringLiteral("do"), path, QStringLiteral("2"), QStringLiteral("progress"),
            QStringLiteral("40"), QStringLiteral("--today"), ql::Clock::today().toString(Qt::ISODate) });

        QStringList rows;
        int shown = 0;
        const ql::ModalHook previous = ql::setModalHook([&](QDialog &dialog) {
            ++shown;
            auto *conflicts = qobject_cast<ql::TfrmMergeConflicts *>(&dialog);
            EXPECT_NE(conflicts, nullptr);
            if (!conflicts)
                return int(QDialog::Rejected);
            const QTableWidget &table = *conflicts->tblConflicts;
            for (int row = 0; row < table.rowCount(); ++row)
                rows << QStringList { table.item(row, 0)->text(), table.item(row, 1)->text(),
                    table.item(row, 2)->text(), table.item(row, 3)->text() }
                            .join(u'|');
            if (c.choice < 0)
                return int(QDialog::Rejected);
            conflicts->choiceAt(0)->setCurrentIndex(c.choice);
            return int(QDialog::Accepted);
        });
        main().actSaveExecute();
        ql::setModalHook(previous);

        EXPECT_EQ(shown, 1);
        EXPECT_EQ(rows, QStringList { "2 two|Progress|70|40" });
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_EQ(progressIn(path, 2), c.kept);
        if (c.choice < 0) {
            EXPECT_TRUE(frame.Modified());
            EXPECT_EQ(tasksIn(path), QStringList({ "one", "two" }));
        } else {
            EXPECT_FALSE(frame.Modified());
            EXPECT_EQ(tasksIn(path), QStringList({ "one", "two", "three" }));
        }
        if (c.choice == 0) {
            // Keeping this window's value keeps both: the file's stays in the task's history.
            ql::ClientTable saved;
            saved.ReadFromFile(path);
            QStringList progresses;
            for (const ql::TaskVersion &step : ql::TaskHistory(saved, 2))
                for (const ql::FieldChange &change : step.changes)
                    if (saved.Fields()[size_t(change.field)].name() == QLatin1String("Progress"))
                        progresses << QString::number(change.after.toInteger());
            EXPECT_TRUE(
                progresses.contains(QStringLiteral("40")) && progresses.contains(QStringLiteral("70")))
                << progresses.join(u' ').toStdString();
        }
        while (tabs().count() > 0)
            delete tabs().widget(0);
        m_ui.clear();
    }
}

} // namespace
