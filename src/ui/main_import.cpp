// The drop import as the main window runs it, and what it reports afterwards.
#include <string>
#include <vector>

#include "app_text.h"
#include "import_session.h"
#include "list_views.h"
#include "main_window.h"
#include "messages.h"
#include "prompter.h"
#include "qt_paths.h"

namespace zider::ui {

namespace {
// More lines than this go into the box's details rather than its face.
constexpr int kUnreadableShown = 20;
}  // namespace

bool MainWindow::Importing() const {
    return state_ == State::Importing || state_ == State::ExitAfterImport ||
           state_ == State::CloseAfterImport;
}

void MainWindow::ImportPaths(const std::vector<std::string>& paths) {
    // The list, the only drop target, is hidden while an import runs; a drop queued
    // before it hid is dropped as well.
    if (state_ != State::Idle || paths.empty()) {
        return;
    }

    state_ = State::Importing;
    ImportOutcome outcome;
    {
        ImportSession session(*progress_, *rom_, eventTurnMs_,
                              [this] { return state_ != State::Importing; });
        // The hashes cost nothing the user waits for: they are taken on the workers,
        // in the pass that sums the bytes anyway.
        ImportOptions options{readJobs_, ReadOptions{hashes_}, &dats_, pathReader_, listReader_};
        options.folderWalk = folderWalk_;
        outcome = ImportDroppedFiles(list_, users_, folder_, paths, session, options);
    }
    foundCount_ = outcome.foundCount;

    if (EndIfAsked()) {
        return;
    }
    RefreshCollectionSoon();
    ReportImport(outcome);
}

void MainWindow::ReportImport(const ImportOutcome& outcome) {
    if (!outcome.unreadable.empty()) {
        QStringList lines;
        for (const Error& e : outcome.unreadable) {
            lines.append(UnreadableLine(e));
        }
        QString text = QString::fromUtf8(kUnreadableHeading);
        QString detail;
        if (lines.size() > kUnreadableShown) {
            text += QStringLiteral("\n\n") +
                    lines.mid(0, kUnreadableShown).join(QLatin1Char('\n')) +
                    QStringLiteral("\n… (%1)").arg(lines.size());
            detail = lines.join(QLatin1Char('\n'));
        } else {
            text += QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
        }
        prompter_->Tell(this, text, BoxIcon::Critical, detail);
    }
    if (outcome.userListError) {
        prompter_->Tell(this, UserListErrorText(*outcome.userListError), BoxIcon::Critical);
    }
    if (!outcome.datErrors.empty()) {
        prompter_->Tell(this, DatErrorsText(outcome.datErrors), BoxIcon::Critical);
    }
}

bool MainWindow::EndIfAsked() {
    switch (state_) {
        case State::CloseAfterImport:
            CloseSideWindows();
            state_ = State::Ending;
            close();
            EndProgram();
            return true;
        case State::ExitAfterImport:
            EndProgram();
            return true;
        default:
            state_ = State::Idle;
            return false;
    }
}

}  // namespace zider::ui
