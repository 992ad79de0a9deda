// frmVer: the version window, created anew for each opening and shown modally.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace zider::ui {

class VersionWindow : public QDialog {
    Q_OBJECT

  public:
    explicit VersionWindow(QWidget* parent = nullptr);

    QLabel* TitleLabel() const { return lb_; }
    QPushButton* CloseButton() const { return command1_; }

  private:
    // Centres the window's frame on the frame of the window it belongs to.
    void CentreOnParent();

    QLabel* lb_;
    QLabel* label1_;
    QPushButton* command1_;
};

}  // namespace zider::ui
