// The window and the backups of its lists: Save keeps the version it replaces, Restore from Backup
// opens a kept version as an unsaved copy, and a backup that cannot be kept does not stop a save.
#include "MainWindowFixture.h"

#include "dialogs/ufrmBackups.h"
#include "platform/gui/ShowModal.h"
#include "storage/ListBackups.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

using Kind = ql::ScriptedUi::Kind;

class BackupsTest : public MainWindowFixture
{
protected:
    // Runs Restore from Backup; `answer` acts on its dialog, shown, and its result is the dialog's.
    // Gives how many times the dialog was shown.
    int restore(const std::function<void(ql::TfrmBackups &)> &answer)
    {
        int shown = 0;
        const ql::ModalHook previous = ql::setModalHook([&](QDialog &dialog) {
            ++shown;
            auto *backups = qobject_cast<ql::TfrmBackups *>(&dialog);
            EXPECT_NE(backups, nullptr);
            if (!backups)
                return int(QDialog::Rejected);
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            answer(*backups);
            dialog.hide();
            return dialog.result();
        });
        main().actRestoreBackupExecute();
        ql::setModalHook(previous);
        return shown;
    }
};

TEST_F(BackupsTest, SaveKeepsTheReplacedVersionAndRestoreOpensItAsAnUnsavedCopy)
{
    showWithNewList();
    const QString path = writeList(QStringLiteral("Plan.ql1"), { QStringLiteral("Buy milk") });
    openList(path);
    const QByteArray original = readAll(path);
    typeTask(QStringLiteral("Call Ann"));
    main().actSaveExecute();
    const QByteArray saved = readAll(path);
    ASSERT_EQ(tasksIn(path), QStringList({ "Buy milk", "Call Ann" }));

    const QList<ql::ListBackup> backups = ql::ListBackups::of(path);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(readAll(backups.first().path), original);

    // Esc closes the dialog and opens nothing.
    EXPECT_EQ(restore([](ql::TfrmBackups &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }), 1);
    EXPECT_EQ(tabs().count(), 2);

    // Enter opens the selected (newest) backup.
    const int shown = restore([&](ql::TfrmBackups &dialog) {
        ASSERT_EQ(dialog.lvBackups->topLevelItemCount(), 1);
        EXPECT_EQ(dialog.lvBackups->topLevelItem(0)->text(0), QStringLiteral("14.03.2026 09:30:00"));
        EXPECT_EQ(dialog.lvBackups->topLevelItem(0)->text(1), QStringLiteral("1"));
        EXPECT_EQ(dialog.lvBackups->accessibleName(), QStringLiteral("Backups"));
        QTest::keyClick(dialog.lvBackups, Qt::Key_Return);
    });
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(tabs().count(), 3);
    EXPECT_EQ(tabs().currentIndex(), 2);
    ql::TfrTasks *copy = main().ActiveTasksFrame();
    EXPECT_EQ(copy->SavedTabCaption(), QStringLiteral("Plan (backup of 14.03.2026 09:30)"));
    EXPECT_TRUE(copy->Modified());
    EXPECT_EQ(copy->ListFileName(), QString());
    EXPECT_EQ(copy->cdsTasks().RowCount(), 1);

    // The list's own tab and file are as they were.
    ql::TfrTasks *own = main().tasksFrameAt(1);
    EXPECT_FALSE(own->Modified());
    EXPECT_EQ(own->ListFileName(), path);
    EXPECT_EQ(readAll(path), saved);

    // Save on the copy asks where to write it, and never writes into the backups.
    m_ui.answerSaveFile(backups.first().path);
    m_ui.answerQuestion(ql::Answer::Yes); // "File already exists! Overwrite ?"
    main().actSaveExecute();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith(QStringLiteral("Cannot save the list as")))
        << errors().first().toStdString();
    EXPECT_EQ(readAll(backups.first().path), original);
    EXPECT_TRUE(copy->Modified());

    const QString elsewhere = listPath(QStringLiteral("Plan restored.ql1"));
    m_ui.answerSaveFile(elsewhere);
    main().actSaveExecute();
    EXPECT_EQ(saveDialogs(), 2);
    EXPECT_FALSE(copy->Modified());
    EXPECT_EQ(tasksIn(elsewhere), QStringList({ "Buy milk" }));
    EXPECT_EQ(readAll(path), saved);
    EXPECT_EQ(readAll(backups.first().path), original);
    EXPECT_EQ(ql::ListBackups::of(path).size(), 1);
    EXPECT_EQ(errors().size(), 1);
}

TEST_F(BackupsTest, WithoutBackupsOrWithoutAListThereIsNothingToRestore)
{
    EXPECT_FALSE(main().actRestoreBackup->isEnabled());
    showWithNewList();
    EXPECT_TRUE(main().actRestoreBackup->isEnabled());

    // A new list, then a list that was never saved over.
    EXPECT_EQ(restore([](ql::TfrmBackups &) { ADD_FAILURE(); }), 0);
    openList(writeList(QStringLiteral("Plan.ql1")));
    EXPECT_EQ(restore([](ql::TfrmBackups &) { ADD_FAILURE(); }), 0);
    EXPECT_EQ(messages(),
        QStringList({ "There are no backups of this list.", "There are no backups of this list." }));
    EXPECT_EQ(tabs().count(), 2);

    m_ui.answerQuestion(ql::Answer::No); // the new list's "Save changes ?"
    main().actCloseExecute();
    main().actCloseExecute();
    ASSERT_EQ(tabs().count(), 0);
    EXPECT_FALSE(main().actRestoreBackup->isEnabled());
}

TEST_F(BackupsTest, ABackupThatCannotBeKeptDoesNotStopTheSave)
{
    showWithNewList();
    const QString path = writeList(QStringLiteral("Plan.ql1"));
    openList(path);
    // A folder under a regular file cannot be made, even by root.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    ql::writeFileAtomically(blocker, QByteArray("a file"));
    ql::ListBackups::setFolder(blocker + QStringLiteral("/backups"));

    typeTask(QStringLiteral("Call Ann"));
    main().actSaveExecute();

    EXPECT_EQ(tasksIn(path), QStringList({ "Buy milk", "Call Ann" }));
    ql::TfrTasks *frame = main().ActiveTasksFrame();
    EXPECT_FALSE(frame->Modified());
    EXPECT_TRUE(
        frame->StatusBar1->currentMessage().startsWith(QStringLiteral("No backup of \"%1\": ").arg(path)))
        << frame->StatusBar1->currentMessage().toStdString();
    EXPECT_TRUE(errors().isEmpty());

    // The next save that keeps its backup takes the message away.
    ql::ListBackups::setFolder(m_dir.filePath(QStringLiteral("backups")));
    typeTask(QStringLiteral("Write report"));
    main().actSaveExecute();
    EXPECT_EQ(frame->StatusBar1->currentMessage(), QString());
    EXPECT_EQ(ql::ListBackups::of(path).size(), 1);
}

// A large list's backup is copied after its save, on a worker: the save is done at once, and the
// backup, when it comes, holds the version the save replaced.
TEST_F(BackupsTest, ALargeListsBackupIsCopiedAfterTheSave)
{
    ql::ListBackups::setCopyLaterFrom(0);
    showWithNewList();
    const QString path = writeList(QStringLiteral("Plan.ql1"), { QStringLiteral("Buy milk") });
    openList(path);
    const QByteArray original = readAll(path);
    typeTask(QStringLiteral("Call Ann"));
    main().actSaveExecute();
    EXPECT_EQ(tasksIn(path), QStringList({ "Buy milk", "Call Ann" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ql::ListBackups::of(path).size() == 1; }));
    EXPECT_EQ(readAll(ql::ListBackups::of(path).first().path), original);
    EXPECT_EQ(main().ActiveTasksFrame()->StatusBar1->currentMessage(), QString());
}

} // namespace
