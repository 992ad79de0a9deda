// gb.dat opened in the user's text editor by the command 自作リスト編集 (F3). Off
// Windows an opener (xdg-open) finds the editor; it is started and waited for without
// blocking the window, and when it ends without having opened the file, or does not
// start, the box says so with its reason.
#include <QProcess>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app_text.h"
#include "core/name_text.h"
#include "files/native_path.h"
#include "files/whole_file.h"
#include "main_window.h"
#include "messages.h"
#include "program_folder.h"
#include "prompter.h"
#include "qt_paths.h"
#include "userlist/user_list.h"

namespace zider::ui {

namespace {

// An opener says why in its last line or two; of a longer report the end is read.
constexpr qint64 kSaidLimit = 4096;

// What the opener wrote on its standard error: its lines without controls, and the
// last of them, which tells why it gave up (xdg-open first names every browser it
// did not find).
struct Said {
    QString last;
    QString whole;
};

Said SaidIn(QTemporaryFile& file) {
    if (!file.isOpen() || !file.seek(std::max<qint64>(0, file.size() - kSaidLimit))) {
        return {};
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.read(kSaidLimit)).split(QLatin1Char('\n'))) {
        const QString shown = FromStd(WithoutControls(line.trimmed().toStdString()));
        if (!shown.isEmpty()) {
            lines.append(shown);
        }
    }
    return lines.isEmpty() ? Said{} : Said{lines.back(), lines.join(QLatin1Char('\n'))};
}

}  // namespace

void MainWindow::EditMake() {
    if (folderMissing_) {
        prompter_->Tell(BoxParent(), NoProgramFolderText(), BoxIcon::Critical);
        return;
    }
    const std::string path = UserListPath(folder_);
    // The editor is handed an existing file, so it opens rather than failing. A file
    // that cannot be made is left to the editor, which names it as it fails.
    std::error_code ignored;
    if (!std::filesystem::exists(NativePath(path), ignored) &&
        (!makeFolder_ || !EnsureFolder(folder_))) {
        CreateFileUnlessPresent(path);
    }
    const bool started = openEditor_ ? openEditor_(path) : OpenEditor(path);
    if (!started) {
        TellEditorFailed(path, {});
    }
}

void MainWindow::TellEditorFailed(const std::string& userListPath, const QString& reason,
                                  const QString& detail) {
    QString text = QString::fromUtf8(kEditorFailed) + QLatin1Char('\n') + FromStdPath(userListPath);
    if (!reason.isEmpty()) {
        text += QLatin1Char('\n') + reason;
    }
    prompter_->Tell(BoxParent(), text, BoxIcon::Critical, detail);
}

bool MainWindow::OpenEditor(const std::string& userListPath) {
#ifdef _WIN32
    (void)userListPath;
    // The command line goes to the editor as it is; no shell ever parses it.
    const QString command = FromStd(EditorCommandLine(folder_));
    QProcess process;
    process.setProgram(QStringLiteral("notepad.exe"));
    process.setNativeArguments(command.mid(command.indexOf(QLatin1Char(' ')) + 1));
    return process.startDetached();
#else
    QStringList arguments =
        editorOpener_.isEmpty() ? QStringList{QStringLiteral("xdg-open")} : editorOpener_;
    const QString program = arguments.takeFirst();
    // A file: URL names the file by its bytes, whatever the locale.
    arguments.append(QString::fromLatin1(UrlFromStdPath(userListPath).toEncoded()));
    auto* opener = new QProcess(this);
    // The standard error goes to a file, not a pipe: the editor the opener starts
    // inherits it and may write there long after the opener has ended and the pipe
    // would be closed, which would end it by SIGPIPE.
    auto* said = new QTemporaryFile(opener);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(said->open() ? said->fileName() : QProcess::nullDevice());
    connect(opener, &QProcess::errorOccurred, this,
            [this, opener, program, userListPath](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart) {
                    return;
                }
                opener->deleteLater();
                TellEditorFailed(userListPath,
                                 EditorNotStartedText(program, opener->errorString()));
            });
    connect(opener, &QProcess::finished, this,
            [this, opener, said, program, userListPath](int code, QProcess::ExitStatus status) {
                opener->deleteLater();
                const bool crashed = status == QProcess::CrashExit;
                if (!crashed && code == 0) {
                    return;
                }
                const Said words = SaidIn(*said);
                // The whole report behind the box only when the last line is not all.
                TellEditorFailed(userListPath, EditorEndedText(program, code, crashed, words.last),
                                 words.whole != words.last ? words.whole : QString());
            });
    opener->start(program, arguments);
    return true;
#endif
}

}  // namespace zider::ui
