// The file menu's save of the list with every column, as CSV, to a file the user names.
#include <QDir>
#include <QFileDialog>

#include "export/all_columns.h"
#include "main_window.h"
#include "messages.h"
#include "prompter.h"
#include "qt_paths.h"

namespace zider::ui {

namespace {

constexpr const char* kDialogTitle = "全ての列をCSVで保存";
constexpr const char* kDialogFilter = "CSVファイル (*.csv);;全てのファイル (*)";
constexpr const char* kSuggestedName = "list.csv";

}  // namespace

void MainWindow::FileAllCsv() {
    // As the export: an empty list has nothing to save, and nothing is asked.
    if (list_.Count() == 0) {
        return;
    }
    QString suggested = lastSaveAll_;
    if (suggested.isEmpty()) {
        const QString folder = folderMissing_ ? QDir::homePath() : folderText_;
        suggested = QDir(folder).filePath(QString::fromLatin1(kSuggestedName));
    }
    QWidget* parent = BoxParent();
    const QString chosen =
        chooseSaveFile_ ? chooseSaveFile_(parent, suggested)
                        : QFileDialog::getSaveFileName(parent, QString::fromUtf8(kDialogTitle),
                                                       suggested, QString::fromUtf8(kDialogFilter));
    if (chosen.isEmpty()) {
        TakeFocusBack();
        return;
    }
    lastSaveAll_ = chosen;
    const SaveOutcome outcome = SaveAllColumns(list_, ToStdPath(chosen));
    if (outcome.kind == SaveOutcome::Kind::Failed) {
        prompter_->Tell(BoxParent(), SaveFailedText(*outcome.error), BoxIcon::Critical);
    } else {
        prompter_->Tell(BoxParent(), SavedText(outcome.path), BoxIcon::None);
    }
    TakeFocusBack();
}

}  // namespace zider::ui
