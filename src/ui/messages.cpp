/*
 * Turns error values, paths and counts into the Japanese sentences that the windows display.
 * Failure texts are built in layers: a fixed phrase for the kind of failure, then the system's
 * reason in parentheses, then the path or sentence around them, so a change to the inner wording
 * shows up in several boxes at once. Paths held as std::string are decoded for display on the way
 * in, so the results are for reading and must not be used to open files. No function keeps state
 * between calls, so their order does not matter.
 */
#include "messages.h"

#include "core/paths.h"
#include "qt_paths.h"

namespace zider::ui {

namespace {

const char* FailureWords(Failure what) {
    switch (what) {
        case Failure::Missing:
            return "見つかりません";
        case Failure::Open:
            return "開けません";
        case Failure::Read:
            return "読み込めません";
        case Failure::Folder:
            return "フォルダです（ファイルではありません）";
        case Failure::Pipe:
            return "名前付きパイプ (FIFO) です（通常のファイルではありません）";
        case Failure::Socket:
            return "ソケットです（通常のファイルではありません）";
        case Failure::Device:
            return "デバイスです（通常のファイルではありません）";
        case Failure::NotRegular:
            return "通常のファイルではありません";
        case Failure::Changed:
            return "読み込み中にファイルが変更されました";
        case Failure::TooLarge:
            return "大きすぎます";
        case Failure::OutOfMemory:
            return "メモリが足りないため読み込めません";
        case Failure::Create:
            return "ファイルを作成できません";
        case Failure::Write:
            return "ファイルに書き込めません";
        case Failure::Replace:
            return "以前のファイルと置き換えられません";
        case Failure::Damaged:
            return "書庫が壊れています";
        case Failure::Encrypted:
            return "暗号化されています（パスワードが必要です）";
        case Failure::Protected:
            return "読み取り専用のファイルです";
        case Failure::Syntax:
            return "書式に誤りがあります";
        case Failure::Name:
            return "書庫の中の名前を読み取れません（# の後は書庫の中の順番です）";
        case Failure::Format:
            return "DATファイルの形式ではありません（Logiqx XML でも clrmamepro "
                   "形式でも MAME のソフトウェアリストでもありません）";
    }
    // Reached when the value matches no case above, such as an enumerator added later without
    // words; the user then sees the general read failure.
    return "読み込めません";
}

QString FolderOf(const std::string& path) {
    const std::string_view name = FileNameOf(path);
    // Relies on the name being the tail of the path, so cutting its length off leaves the folder.
    // With '/' as the separator, "/a/b.dat" is 8 bytes and its name 5, which leaves "/a/" and,
    // after the trim below, "/a"; "/b.dat" leaves "/", which the size test keeps. A bare "b.dat"
    // gives an empty folder.
    std::string folder = path.substr(0, path.size() - name.size());
    // The folder as the user named it: without the separator that joined the name,
    // but a root keeps its own.
    if (folder.size() > 1 && folder.back() == kPathSeparator) {
        folder.pop_back();
    }
    return FromStdPath(folder);
}

}  // namespace

QString ReasonText(const Error& error) {
    QString text = QString::fromUtf8(FailureWords(error.what));
    // An empty reason adds nothing, so the text never ends in an empty pair of parentheses.
    if (!error.reason.empty()) {
        text += QStringLiteral(" (") + FromStd(WithoutControls(error.reason)) + QLatin1Char(')');
    }
    return text;
}

QString UnreadableLine(const Error& error) {
    return FromStdPath(error.path) + QStringLiteral(" : ") + ReasonText(error);
}

QString UserListErrorText(const Error& error) {
    return QStringLiteral("自作リスト \"") + FromStdPath(error.path) +
           QStringLiteral("\" を読み込めませんでした: ") + ReasonText(error);
}

QString DatErrorsText(const std::vector<Error>& errors) {
    // This newline and the one put before every entry leave a blank line under the heading, and
    // none trails after the last entry.
    QString text = QStringLiteral("次のDATファイルは読み込めませんでした。\n");
    for (const Error& e : errors) {
        text += QLatin1Char('\n') + UnreadableLine(e);
    }
    return text;
}

QString SavedText(const std::string& path) {
    // FromStdPath takes a std::string, to which a string_view does not convert by itself, hence
    // the explicit copy.
    return FromStdPath(std::string(FileNameOf(path))) + QStringLiteral("という名前で[ ") +
           FolderOf(path) + QStringLiteral(" ]に作成されました。");
}

QString FixDatsWrittenText(const FixDatsWritten& written) {
    // Joining the parts puts a blank line between them only when both exist; with nothing written
    // and nothing failed the result is an empty string.
    QStringList parts;
    if (!written.names.isEmpty()) {
        parts.append(QStringLiteral("次のfixdatを[ ") + written.folder +
                     QStringLiteral(" ]に作成しました。\n\n") +
                     written.names.join(QLatin1Char('\n')));
    }
    if (!written.failed.isEmpty()) {
        parts.append(QStringLiteral("次のfixdatは作成できませんでした。\n\n") +
                     written.failed.join(QLatin1Char('\n')));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString NothingMissingText() {
    return QStringLiteral("欠品のあるDATはありません。fixdatは作成しませんでした。");
}

QString NothingUnknownText() {
    return QStringLiteral(
        "リストのROMは全て読み込んだDATにあります。unknown.xmlは作成しませんでした。");
}

QString RebuildPlanText(const RebuildPlanned& planned) {
    const auto count = [](std::size_t n) { return QString::number(n) + QStringLiteral("件"); };
    QString text = QStringLiteral("[ ") + planned.folder +
                   QStringLiteral(" ]の中に、DATの名前で次のように置きます。\n\n") +
                   QStringLiteral("置くファイル: ") + count(planned.place);
    // The members are already counted in planned.place, so they appear as a share of it and must
    // not be added to it.
    if (planned.members > 0) {
        text += QStringLiteral("（うち書庫の中のROM ") + count(planned.members) +
                QStringLiteral("は常にコピー）");
    }
    text +=
        QStringLiteral("\n既に置かれている: ") + count(planned.inPlace) +
        QStringLiteral("\n衝突（置きません）: ") + count(planned.conflicts) +
        QStringLiteral("\n判定により置かないROM: BAD ") + count(planned.bad) +
        QStringLiteral("、BadDump ") + count(planned.badDump) + QStringLiteral("、UnKnown ") +
        count(planned.unknown) +
        QStringLiteral("\n\n既にあるファイルを上書きしたり、元のファイルを変えたりはしません。");
    return text;
}

QString RebuildLinkText() {
    return QStringLiteral("コピーせずハードリンクで置く（同じドライブの時）");
}

QString RebuildNoDatsText() {
    return QStringLiteral(
        "DATファイルが読み込まれていません。DATはROMを最初にドロップした時に読み込みます。");
}

QString RebuildConflictLine(const std::string& source, const std::string& target,
                            const std::string& other) {
    QString line = FromStdPath(source) + QStringLiteral(" → ") + FromStdPath(target);
    // An empty other means the target is already taken by a file on disk; otherwise the text names
    // the row that claims the same place.
    return other.empty() ? line + QStringLiteral(" : 違う内容のファイルが既にあります")
                         : line + QStringLiteral(" : 違う内容の ") + FromStdPath(other) +
                               QStringLiteral(" と同じ場所になります");
}

QString RebuildDoneText(const RebuildDone& done, qsizetype shown) {
    QString text = QStringLiteral("[ ") + done.folder +
                   (done.stopped ? QStringLiteral(" ]への整理を途中で止めました。")
                                 : QStringLiteral(" ]への整理が終わりました。"));
    // The arg calls act on this literal alone, before it is appended, so a folder name containing
    // "%1" stays as it is.
    text +=
        QStringLiteral("\n\n置いたファイル: %1件\n既に置かれていた: %2件\n衝突: %3件\n失敗: %4件")
            .arg(done.placed)
            .arg(done.inPlace)
            .arg(done.conflicts.size())
            .arg(done.failed.size());
    // Appends to text through the captured reference and skips an empty list, heading included.
    // The limit applies to each list separately.
    const auto section = [&](const char* heading, const QStringList& lines) {
        if (lines.isEmpty()) {
            return;
        }
        text += QStringLiteral("\n\n") + QString::fromUtf8(heading) + QLatin1Char('\n') +
                lines.mid(0, shown).join(QLatin1Char('\n'));
        if (lines.size() > shown) {
            // The number is the length of the whole list, not of the part left out: 25 lines with
            // shown at 20 end in "… (25)".
            text += QStringLiteral("\n… (%1)").arg(lines.size());
        }
    };
    section("衝突（何も書き込んでいません）:", done.conflicts);
    section("失敗:", done.failed);
    return text;
}

QString OverDatLine(const std::string& path) {
    // Has the same "path : reason" shape as UnreadableLine, so both can stand in one list of
    // failures.
    return FromStdPath(path) +
           QStringLiteral(" : 読み込んだDATファイルと同じファイルのため書き込みません");
}

QString NoProgramFolderText() {
    return QStringLiteral(
        "ユーザーのデータフォルダが見つからないため、ファイルは書き込みません。\n"
        "(XDG_DATA_HOME も HOME もなく、ユーザーデータベースにもホームフォルダがありません)");
}

QString SaveFailedText(const Error& error) {
    return FromStdPath(std::string(FileNameOf(error.path))) + QStringLiteral("を[ ") +
           FolderOf(error.path) + QStringLiteral(" ]に作成できませんでした。\n") +
           ReasonText(error);
}

QStringList ProgramFolderLines(const QString& folder, bool missing) {
    // The folder argument is ignored here; otherwise it is returned as a line of its own, after
    // the sentence that introduces it.
    if (missing) {
        return {QStringLiteral(
            "ユーザーのデータフォルダが見つからないため、ファイルは読み書きしません。")};
    }
    return {
        QStringLiteral("gb.dat、datフォルダ、list.txt、fixdatフォルダは次のフォルダに置かれます。"),
        folder};
}

QString EditorEndedText(const QString& program, int exitCode, bool crashed, const QString& said) {
    // The exit code is mentioned only for a normal end. As arg binds before the +, a "%1" in the
    // program's name is not replaced.
    const QString how =
        crashed ? program + QStringLiteral("が異常終了しました")
                : program + QStringLiteral("が終了コード %1 で終了しました").arg(exitCode);
    return said.isEmpty() ? how : how + QStringLiteral(" (") + said + QLatin1Char(')');
}

QString EditorNotStartedText(const QString& program, const QString& reason) {
    return program + QStringLiteral("を実行できません (") + reason + QLatin1Char(')');
}

}  // namespace zider::ui
