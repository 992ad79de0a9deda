// Every message the windows show about a failure or a written file. The layers
// below report what happened as values; the words for people are made here only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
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

// Every row of the list is known to a DAT loaded: there is no unknown.xml to write.
QString NothingUnknownText();

// The rebuild's plan into folder, as its box tells it before anything is written.
struct RebuildPlanned {
    QString folder;
    std::size_t place = 0;    // files to copy or link
    std::size_t members = 0;  // of those, members of archives: copied even as links
    std::size_t inPlace = 0;
    std::size_t conflicts = 0;
    std::size_t bad = 0;
    std::size_t badDump = 0;
    std::size_t unknown = 0;
};
QString RebuildPlanText(const RebuildPlanned& planned);
// The plan's check box that places hard links in place of copies.
QString RebuildLinkText();
// The rebuild needs DATs, and none are loaded yet.
QString RebuildNoDatsText();

// A row the rebuild did not place: its target holds other bytes, or an earlier
// row's other bytes take it (other, that row's path).
QString RebuildConflictLine(const std::string& source, const std::string& target,
                            const std::string& other);

// What the rebuild did: the counts, then at most shown lines of the conflicts and
// failures (UnreadableLine), "…" for the rest.
struct RebuildDone {
    QString folder;
    std::size_t placed = 0;
    std::size_t inPlace = 0;
    QStringList conflicts;
    QStringList failed;
    bool stopped = false;  // Close or Exit ended it before its end
};
QString RebuildDoneText(const RebuildDone& done, qsizetype shown);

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
