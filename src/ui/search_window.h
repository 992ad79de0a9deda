// frmText2: the sizable, captionless window that lists the rows gb.dat does not name.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace zider::ui {

class SearchWindow : public QWidget {
    Q_OBJECT

  public:
    explicit SearchWindow(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    QPlainTextEdit* TextBox() const { return text_; }
    QPushButton* SearchButton() const { return cmd_; }

  signals:
    void SearchRequested();
    // A close was refused and the window hidden instead.
    void CloseRefused();
    // Each layout hands the keyboard focus back to the ROM list.
    void FocusBackWanted();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QPlainTextEdit* text_;
    QPushButton* cmd_;
};

}  // namespace zider::ui
