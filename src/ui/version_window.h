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

    // Lists the DAT files loaded, one line each, between the title and the button;
    // the window grows when they need more room. Without it the window is as designed.
    void ShowDats(const QStringList& lines);
    QLabel* DatLabel() const { return dats_; }

  private:
    // Centres the window's frame on the frame of the window it belongs to.
    void CentreOnParent();

    QLabel* lb_;
    QLabel* label1_;
    QPushButton* command1_;
    QLabel* dats_ = nullptr;
    int grownPx_ = 0;
};

}  // namespace zider::ui
