#pragma once

#include "operations/ListMerge.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ql {

// The conflicts of a merge of a tab's unsaved changes with the list as it was saved elsewhere: one
// row each, with the task, the field, the value in this window and the value in the file, and a
// choice of the one to keep ("Keep this window's", the default, which keeps the file's value in the
// task's history, or "Keep the file's"). Merge (Enter) ends it with QDialog::Accepted and Choices()
// holding a choice per conflict; Cancel (Esc) with QDialog::Rejected, and nothing is written.
//
// Controls, by component name: Label1, tblConflicts, btnMerge, btnCancel; the choice of row N is
// the combo box tblConflicts's cell widget in its last column.
class TfrmMergeConflicts final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmMergeConflicts(QWidget *parent = nullptr);

    // Shows the conflicts of the merge of the list `listName`; `taskNames` gives each conflict's
    // task text (empty when unknown).
    void SetConflicts(
        const QString &listName, const std::vector<MergeConflict> &conflicts, const QStringList &taskNames);
    std::vector<MergeSide> Choices() const;
    QComboBox *choiceAt(int row) const;

    QLabel *Label1 = nullptr;
    QTableWidget *tblConflicts = nullptr;
    QPushButton *btnMerge = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace ql
