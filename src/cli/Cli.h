#pragma once

#include <QStringList>

class QTextStream;

namespace ql {

class ClientTable;

// quillon-cli: works on list files without a window, through the same table code as the program.
//
//   quillon-cli dump FILE [--filter EXPR] [--index NAME] [--locale NAME]
//   quillon-cli copy IN OUT [--plain]
//   quillon-cli new OUT
//   quillon-cli generate OUT COUNT [--seed N] [--distinct]
//   quillon-cli add FILE TEXT [--priority P] [--difficulty D] [--category C] [--assigned-to NAME]
//   quillon-cli do FILE ID start|pause|cancel|complete|bookmark|actioned|delete
//   quillon-cli do FILE ID progress N
//   quillon-cli do FILE ID date last-actioned|started|due|completed|created YYYY-MM-DD
//   quillon-cli report FILE OUT.pdf [--filter EXPR] [--index NAME] [--locale NAME] [--force]
//   quillon-cli history FILE ID [--json]
//   quillon-cli backups FILE
//   quillon-cli restore FILE ID
//
// history prints the versions of one task, oldest first (see TaskHistory): a VERSION line per
// step, then SET lines (field, value) for a task added or older than the change log, or CHANGE
// lines (field, before, after) for a change; values as dump writes them. --json prints one JSON
// document instead: {"id", "versions": [{"version", "kind", "lastActioned", "changes": [{"field",
// "before", "after"}]}]}, with null for a missing value.
//
// restore brings the deleted task with this ID back into the list, with the values it had when it
// was deleted and its own ID (see DeletedTasks::Restore), and saves the list; an ID that no
// deleted task has, or that a task in the list has, fails with status 1.
//
// generate writes a list of made-up tasks; with --distinct almost every task has a text of its own
// (without it, the texts repeat, as they come from small pools).
//
// add and do run the window's quick add and task commands on a list file and save it, through the
// same task operations; --today YYYY-MM-DD sets the day they take as today. add takes a priority
// (Normal, Urgent, High, Low) and a difficulty (Easy, Moderate, Hard) from the grid's pick lists,
// in any case, and stores the word as the list spells it; another word is a bad command line.
//
// Every command that writes a list (add, do, restore, copy, new, generate) holds the list's lock (FileLock)
// from reading it until its new version is in place, so that commands run at once on one list run
// one after the other and none loses another's change. Only regular files are read or written over:
// a named pipe or a device is refused at once, and so is a list the user may not write ("The file
// "PATH" is read-only.").
//
// Before a command replaces an existing, non-empty list, it keeps the list's bytes as a backup
// (ListBackups) under the same lock. A backup that cannot be written does not stop the command nor
// change its status: one line on `err` says why ("quillon-cli: no backup of "PATH": REASON").
// backups prints the backups of FILE, newest first, one per line, tab separated: the moment
// (YYYY-MM-DD HH:MM:SS), the tasks (? for a backup that is not a readable list), the size in bytes
// and the path; nothing when there are none.
//
// `args` are the arguments after the program name. Options may stand anywhere after the command,
// as "--name VALUE" or "--name=VALUE"; "--" ends the options. Returns the exit status: 0 done,
// 1 the table's error (its message alone on `err`), 2 a bad command line (the reason and the usage
// on `err`). "--help" prints the usage on `out` and returns 0.
//
// dump prints one line per field, per row of the view and the totals, fields separated by tabs:
//   FIELD  name  type word [width of a text field] [SUBTYPE]
//   ROW    name=value ...        (non-null fields in field order)
//   COUNT  rows in the view
//   AUTOINC  the counter, when the table has one
// Values: text with \\ \t \r \n escaped, numbers in decimal, TRUE/FALSE, dates YYYY-MM-DD,
// date-times YYYY-MM-DDTHH:MM:SS.zzz, times HH:MM:SS.zzz. --locale pins the system formats (for
// date literals in the filter and the collation of orders) for this run only.
//
// report writes the task report of the list's view (in the order and filter given as for dump) to
// a PDF file, as the window prints it: headed by the file's name as its tab shows it, with the
// dates in the system formats (--locale pins them). The file is written whole or not at all. It is
// never written in place of the list it is made from (by any name or link), nor in place of another
// task list unless --force is given. The PDF is painted by the ReportPainter set with
// setReportPainter; without one report fails with status 1.
int runCli(const QStringList &args, QTextStream &out, QTextStream &err);

// Tells runCli that the process ends as soon as the command is done (quillon-cli's main says so):
// dump then leaves the table it read to the system, which takes the whole memory back at once,
// instead of freeing it row by row, a good part of a second for a million tasks.
void setProcessEndsAfterCommand(bool ends);

// Paints the report of `view` (the list's view as report reads it) under `heading` and writes it as a
// PDF to `output`, whole or not at all; throws Error when it cannot. quillon-cli itself links no
// painting code, which would cost every command the start-up of Qt's GUI libraries: its report
// command runs the report program (ReportProgram.cpp), which sets this.
using ReportPainter = void (*)(const ClientTable &view, const QString &heading, const QString &output);
void setReportPainter(ReportPainter painter);

// The command of a quillon-cli command line, as runCliCommandLine finds it after the program's own
// options (empty when there is none).
QString commandOf(int argc, char **argv);

} // namespace ql
