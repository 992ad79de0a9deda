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
    // the title's margins; the window grows when they need more room. An entry too
    // long for a row goes on in the next (at most kRowsPerEntry, the last cut at its
    // end with "…"), so no two entries look alike unless they are. Without it the
    // window is as designed.
    void ShowDats(const QStringList& entries);
    QLabel* DatLabel() const { return dats_; }
    // The entries as given, before they were wrapped.
    const QStringList& DatEntries() const { return entries_; }

    static constexpr int kRowsPerEntry = 4;

  private:
    // Centres the window's frame on the frame of the window it belongs to.
    void CentreOnParent();

    QLabel* lb_;
    QLabel* label1_;
    QPushButton* command1_;
    QLabel* dats_ = nullptr;
    QStringList entries_;
    int grownPx_ = 0;
};

}  // namespace zider::ui
