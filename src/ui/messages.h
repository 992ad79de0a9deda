// Every message the windows show about a failure or a written file. The layers
// below report what happened as values; the words for people are made here only.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "core/error.h"

namespace zider::ui {

// Japanese words for what failed, then the system's own words when it has them.
QString ReasonText(const Error& error);

// One line of the unreadable files' box: the path, then the reason.
QString UnreadableLine(const Error& error);

// gb.dat exists but could not be read.
QString UserListErrorText(const Error& error);

// DAT files of the folder "dat" that could not be read or parsed, one line each.
QString DatErrorsText(const std::vector<Error>& errors);

// The export's confirmation, and its failure naming the file's folder.
QString SavedText(const std::string& path);
QString SaveFailedText(const Error& error);

// What the fixdat button wrote into folder: the files written, and a line for each
// that could not be (UnreadableLine, OverDatLine).
struct FixDatsWritten {
    QString folder;
    QStringList names;
    QStringList failed;
};
QString FixDatsWrittenText(const FixDatsWritten& written);

// No DAT misses a game: there is no fixdat to write.
QString NothingMissingText();

// A file the collection window would write that is one of the DATs loaded.
QString OverDatLine(const std::string& path);

// An installed copy with no per-user folder to keep its files in: nothing is written.
QString NoProgramFolderText();

// The version window's lines naming the program folder, where gb.dat, the folder
// "dat", the exported lists and the fixdat are; missing: the copy has none.
QStringList ProgramFolderLines(const QString& folder, bool missing);

// The editor's opener ended without opening gb.dat, or could not be started: how it
// ended, with the last line it said on its standard error.
QString EditorEndedText(const QString& program, int exitCode, bool crashed, const QString& said);
QString EditorNotStartedText(const QString& program, const QString& reason);

}  // namespace zider::ui
