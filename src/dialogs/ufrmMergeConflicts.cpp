/*
 * Shows each merge conflict as one table row, with a combo box in the last column choosing the
 * side to keep, and reads those choices back. SetConflicts fills row N from conflict N. Choices
 * returns one MergeSide per table row in the same order, so the caller can pair choice N with
 * conflict N. Merge accepts without looking at the rows; the choices are read only after the
 * dialog ends.
 */
#include "dialogs/ufrmMergeConflicts.h"

#include "platform/SystemFormats.h"
#include "storage/ValueText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ql {

namespace {

// This is the last column: the table is built with ChoiceColumn + 1 columns, so the four text
// columns are 0 to 3.
constexpr int ChoiceColumn = 4;

QString shown(const Value &value)
{
    const QString text = DisplayText(value, SystemFormats::current());
    // An empty display text becomes "(empty)", so a cleared value is not shown as a blank cell.
    return text.isEmpty() ? QStringLiteral("(empty)") : text;
}

} // namespace

TfrmMergeConflicts::TfrmMergeConflicts(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMergeConflicts"));
    setWindowTitle(QStringLiteral("Merge Changes"));
    resize(720, 320);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    // The table has no rows until SetConflicts sets the count.
    tblConflicts = new QTableWidget(0, ChoiceColumn + 1, this);
    tblConflicts->setObjectName(QStringLiteral("tblConflicts"));
    tblConflicts->setAccessibleName(QStringLiteral("Conflicts"));
    tblConflicts->setHorizontalHeaderLabels({ QStringLiteral("Task"), QStringLiteral("Field"),
        QStringLiteral("In this window"), QStringLiteral("In the file"), QStringLiteral("Keep") });
    tblConflicts->verticalHeader()->hide();
    // This makes the text cells read-only. The combo boxes are cell widgets, so they can still be
    // changed.
    tblConflicts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblConflicts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblConflicts->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Label1->setBuddy(tblConflicts);

    btnMerge = new QPushButton(QStringLiteral("&Merge"), this);
    btnMerge->setObjectName(QStringLiteral("btnMerge"));
    btnMerge->setAccessibleName(QStringLiteral("Merge"));
    btnMerge->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(QStringLiteral("Cancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnMerge);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(tblConflicts, 1);
    layout->addLayout(buttons);

    connect(btnMerge, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMergeConflicts::SetConflicts(
    const QString &listName, const std::vector<MergeConflict> &conflicts, const QStringList &taskNames)
{
    Label1->setText(
        QStringLiteral("The list \"%1\" was changed elsewhere since this window read or saved it. "
                       "Both changes are merged, but these tasks were changed on both sides. "
                       "Choose what to keep: with this window's value kept, the file's stays in the task's "
                       "history.")
            .arg(listName));
    // setItem and setCellWidget below replace whatever each kept cell held before.
    tblConflicts->setRowCount(int(conflicts.size()));
    for (int row = 0; row < int(conflicts.size()); ++row) {
        const MergeConflict &conflict = conflicts[size_t(row)];
        // taskNames may be shorter than conflicts. A missing or empty name shows only the ID: ID
        // 12 with "Buy milk" gives "12 Buy milk", and without a name gives "12".
        const QString name = row < taskNames.size() ? taskNames.at(row) : QString();
        const QString task = name.isEmpty() ? QString::number(conflict.id)
                                            : QStringLiteral("%1 %2").arg(conflict.id).arg(name);
        QString field = conflict.fieldName;
        QString here;
        QString there;
        // Whole-task conflicts carry null values, so the field column names the whole task and the
        // value columns say which side deleted it and which changed it.
        switch (conflict.kind) {
        case MergeConflict::Kind::Field:
            here = shown(conflict.here);
            there = shown(conflict.there);
            break;
        case MergeConflict::Kind::DeletedHere:
            field = QStringLiteral("(the whole task)");
            here = QStringLiteral("deleted");
            there = QStringLiteral("changed");
            break;
        case MergeConflict::Kind::DeletedThere:
            field = QStringLiteral("(the whole task)");
            here = QStringLiteral("changed");
            there = QStringLiteral("deleted");
            break;
        }
        const QString cells[] = { task, field, here, there };
        // Columns 0 to 3 take the task, field, here and there texts in the order of the header
        // labels.
        for (int column = 0; column < 4; ++column)
            tblConflicts->setItem(row, column, new QTableWidgetItem(cells[column]));
        auto *choice = new QComboBox(tblConflicts);
        choice->addItems({ QStringLiteral("Keep this window's"), QStringLiteral("Keep the file's") });
        // Index 0 means here and index 1 means there. Choices reads them back with the same
        // mapping, so the item order must stay as it is.
        choice->setCurrentIndex(conflict.choice == MergeSide::Here ? 0 : 1);
        // The field is part of the name, so several rows of one task can be told apart, for
        // example "Keep for task 12, Due".
        choice->setAccessibleName(QStringLiteral("Keep for task %1, %2").arg(conflict.id).arg(field));
        tblConflicts->setCellWidget(row, ChoiceColumn, choice);
    }
    tblConflicts->resizeColumnsToContents();
    // The choices are widgets of their own, which the column's width does not take into account.
    if (QComboBox *first = choiceAt(0))
        tblConflicts->setColumnWidth(ChoiceColumn, first->sizeHint().width());
    if (!conflicts.empty())
        tblConflicts->selectRow(0);
}

QComboBox *TfrmMergeConflicts::choiceAt(int row) const
{
    // This returns null for an empty cell, or for a cell widget that is not a combo box.
    return qobject_cast<QComboBox *>(tblConflicts->cellWidget(row, ChoiceColumn));
}

std::vector<MergeSide> TfrmMergeConflicts::Choices() const
{
    std::vector<MergeSide> choices;
    for (int row = 0; row < tblConflicts->rowCount(); ++row) {
        const QComboBox *choice = choiceAt(row);
        // A row without a combo box counts as Here, which is also MergeConflict's default choice.
        choices.push_back(choice && choice->currentIndex() == 1 ? MergeSide::There : MergeSide::Here);
    }
    return choices;
}

} // namespace ql
