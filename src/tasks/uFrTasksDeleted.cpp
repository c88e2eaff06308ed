// The task-list frame's view of the list's deleted tasks and its Restore Task command.
#include "tasks/uFrTasks.h"

#include "operations/DeletedTasks.h"
#include "platform/Error.h"
#include "platform/gui/ErrorBox.h"
#include "platform/gui/Ui.h"
#include "storage/DataSource.h"
#include "storage/TaskSchema.h"
#include "tasks/TaskGrid.h"
#include "tasks/TaskGridModel.h"

#include <QAction>
#include <QTimer>

namespace ql {

namespace {

const QString RestoreHint = QStringLiteral("Choose Restore to bring a deleted task back.");

} // namespace

void TfrTasks::setUpDeletedTasks()
{
    // The deleted tasks are shown from a table of their own, built when they are chosen: it takes
    // its fields from the list and has the list's named orders, and nothing is ever stored into it.
    m_deletedTasks = std::make_unique<ClientTable>(QStringLiteral("cdsDeletedTasks"));
    DefineTaskTable(*m_deletedTasks);
    m_deletedTasks->ClearFields();
    m_deletedTasks->SetIndexName(TaskOrder::ID);
    m_deletedTasks->SetBeforePost([](ClientTable &) { throw Error(RestoreHint); });
    m_DataSource2 = new DataSource(*m_deletedTasks, this);
    m_DataSource2->setObjectName(QStringLiteral("DataSource2"));
    connect(m_DataSource2, &DataSource::currentRowChanged, this, &TfrTasks::cdsTasksAfterScroll);
    connect(m_DataSource2, &DataSource::rowsChanged, this, [this] {
        showItemCount();
        updateViewCommands(); // Restore Task needs a task to bring back
    });
    m_deletedModel = new TaskGridModel(*m_DataSource2, this);
    m_deletedModel->setReadOnly(true);

    // Whatever changes the list while its deleted tasks are shown (an import, a reload) shows them
    // afresh, once the run of changes is over.
    m_deletedRefresh = new QTimer(this);
    m_deletedRefresh->setSingleShot(true);
    m_deletedRefresh->setInterval(0);
    connect(
        m_deletedRefresh, &QTimer::timeout, this, [this] { runGuarded([this] { refreshDeletedTasks(); }); });
    connect(m_DataSource1, &DataSource::rowsChanged, this, [this] {
        if (m_showingDeleted)
            m_deletedRefresh->start();
    });
}

const ClientTable &TfrTasks::shownTable() const
{
    return m_showingDeleted ? *m_deletedTasks : m_cdsTasks;
}

ClientTable &TfrTasks::shownTable()
{
    return m_showingDeleted ? *m_deletedTasks : m_cdsTasks;
}

bool TfrTasks::RefusedForDeletedTasks() const
{
    if (!m_showingDeleted)
        return false;
    Ui::current().message(RestoreHint);
    return true;
}

void TfrTasks::showDeletedTasks()
{
    if (!m_cdsTasks.Active())
        return;
    // A task being edited is stored, as leaving its row would store it.
    if (m_cdsTasks.IsEditing())
        m_cdsTasks.PostRow();
    HideDatePicker();
    // Chosen afresh, the deleted tasks are shown whole, in the order Sort by shows.
    m_deletedTasks->SetFiltered(false);
    const QString order = m_pendingOrder.isEmpty() ? m_cdsTasks.IndexName() : m_pendingOrder;
    m_deletedTasks->SetIndexName(order);
    m_deletedTasks->ReadFromData(DeletedTasks::Data(m_cdsTasks));
    m_deletedModel->setYesNoBookmarks(m_model->yesNoBookmarks());
    if (!m_showingDeleted) {
        m_showingDeleted = true;
        DBGrid1->setTaskModel(m_deletedModel);
        DBGrid1->followTable();
        emit deletedTasksShown(true);
    }
    updateViewCommands();
    showItemCount();
    scheduleHistoryRefresh();
}

void TfrTasks::refreshDeletedTasks()
{
    m_deletedRefresh->stop();
    if (!m_showingDeleted)
        return;
    if (!m_cdsTasks.Active()) {
        m_deletedTasks->Close();
        return;
    }
    // The cursor keeps its place: after a restore it is on the task that followed.
    const int row = m_deletedTasks->Active() ? m_deletedTasks->RowNumber() : 1;
    m_deletedTasks->ReadFromData(DeletedTasks::Data(m_cdsTasks));
    if (m_deletedTasks->RowCount() > 0)
        m_deletedTasks->MoveTo(std::clamp(row, 1, m_deletedTasks->RowCount()));
}

void TfrTasks::leaveDeletedTasks()
{
    m_deletedRefresh->stop();
    if (!m_showingDeleted)
        return;
    m_showingDeleted = false;
    DBGrid1->setTaskModel(m_model);
    // Nothing of the deleted tasks is kept while they are not shown.
    m_deletedTasks->Close();
    DBGrid1->followTable();
    updateViewCommands();
    showItemCount();
    scheduleHistoryRefresh();
    emit deletedTasksShown(false);
}

void TfrTasks::updateViewCommands()
{
    // The shared actions and the items with their own handlers; the controls that run a shared
    // action follow it.
    const std::vector<Command<TfrTasks, TaskIcon>> &table = commandTable();
    for (size_t i = 0; i < table.size(); ++i) {
        QAction *action = m_commandActions[i];
        if (!table[i].handler || !action)
            continue;
        bool enabled = !m_showingDeleted && (m_pickers || !table[i].startsDisabled);
        if (action == actRestore)
            enabled = m_showingDeleted && m_deletedTasks->Active() && m_deletedTasks->RowCount() > 0;
        else if (action == actCopy)
            enabled = true;
        action->setEnabled(enabled);
    }
    // Nothing is added while the deleted tasks are shown, and their properties are not edited.
    Panel2->setEnabled(!m_showingDeleted && !IsOpening());
    ValueListEditor1->setEnabled(!m_showingDeleted);
    DBMemo1->setEnabled(!m_showingDeleted);
}

void TfrTasks::actRestoreExecute()
{
    runGuarded([this] {
        if (!m_showingDeleted || !m_deletedTasks->Active() || m_deletedTasks->RowCount() == 0)
            return;
        const qint64 id = m_deletedTasks->AsInteger(TaskField::ID);
        DeletedTasks::Restore(m_cdsTasks, id);
        m_restoredId = id;
        MarkUnsaved();
        refreshDeletedTasks();
    });
}

} // namespace ql
