#pragma once

#include "storage/ClientTable.h"

#include <vector>

namespace ql {

// The tasks a list no longer shows but still keeps: a deletion only marks the task's current
// version as deleted, so its last values stay among the table's stored versions until the change
// log is merged. A task deleted and then added again under the same ID, and still in the list, is
// not deleted.
namespace DeletedTasks {

// The places (from 0) among the table's stored versions of the deleted tasks' last versions, one
// per ID, in stored order. Reads each version's state and ID once, whatever the number of tasks.
// Throws the table's error when it has no ID field.
std::vector<int> Versions(const ClientTable &table);

// The table's fields and, as plain rows, the last versions of its deleted tasks: what a table that
// shows them reads (ClientTable::ReadFromData). Only the deleted tasks' values are copied.
TableData Data(const ClientTable &table);

// Brings the deleted task with this ID back: a new row with every value of its last version, its
// ID too, stored and logged as any new task is (an insertion), so a list file keeps its format. A
// task being edited is stored first. The cursor is then on the restored task. Throws "The list has
// no deleted task with ID N." when there is none, and refuses an ID that a task in the list has.
// A field that the list marks read-only keeps what a new task gets: the table lets nobody write it.
void Restore(ClientTable &table, qint64 id);

} // namespace DeletedTasks

} // namespace ql
