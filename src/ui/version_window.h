// frmVer: the version window, created anew for each opening and shown modally.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace zider::ui {

class VersionWindow : public QDialog {
    Q_OBJECT

  public:
    explicit VersionWindow(QWidget* parent = nullptr);

    QLabel* TitleLabel() const { return lb_; }
    QPushButton* CloseButton() const { return command1_; }

    // Lists the DAT files, one entry each, between the title and the button, with
    // the title's margins; the window grows when they need more room, as far as the
    // screen's work area, its frame included. An entry too long for a row goes on in
    // the next (at most kRowsPerEntry, the last cut at its end with "…"), so no two
    // entries look alike unless they are; past what the screen has room for, the rows
    // left give way to one cut mark. Without it the window is as designed.
    void ShowDats(const QStringList& entries);
    QLabel* DatLabel() const { return dats_; }
    // The entries as given, before they were wrapped.
    const QStringList& DatEntries() const { return entries_; }

    // Names where the program keeps its files, entries wrapped as the DATs' are, above
    // them.
    void ShowFolder(const QStringList& entries);
    QLabel* FolderLabel() const { return folder_; }
    const QStringList& FolderEntries() const { return folderEntries_; }

    static constexpr int kRowsPerEntry = 4;

  private:
    // Centres the window's frame on the frame of the window it belongs to, and keeps
    // it on the screen.
    void CentreOnParent();
    // The frame's margins, or before the window is framed a guess by its owner's.
    QMargins FrameMargins() const;
    // Wraps the folder's and the DATs' entries and grows the window to hold them.
    void LayEntries();
    QLabel* MakeLabel(const char* name);

    QLabel* lb_;
    QLabel* label1_;
    QPushButton* command1_;
    QLabel* folder_ = nullptr;
    QLabel* dats_ = nullptr;
    QStringList folderEntries_;
    QStringList entries_;
};

}  // namespace zider::ui
