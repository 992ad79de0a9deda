// frmText2: the sizable, captionless window that lists the rows gb.dat does not name.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace zider::ui {

class SearchWindow : public QWidget {
    Q_OBJECT

  public:
    explicit SearchWindow(QWidget* parent = nullptr);

    // Lines end in CR LF; each is drawn bounded and drawable (shown_text.h).
    void SetText(const QString& text);
    // The whole lines as set, each ending in LF but the last.
    QString Text() const;
    QPlainTextEdit* TextBox() const { return text_; }
    QPushButton* SearchButton() const { return cmd_; }

    // The height of the whole window, its frame included, as the layout gives it:
    // the client area is made smaller by the frame's height, once a window manager
    // has framed the window (again at each show, as the frame may change).
    void SetFrameHeight(int height);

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
    // What the selection in the box stands for in the whole lines.
    QString Copied() const;
    void ApplyFrameHeight();
    // ApplyFrameHeight once the window manager has framed each show.
    void ApplyAtEachFraming();

    int frameHeight_ = -1;  // none given yet

    QPlainTextEdit* text_;
    QPushButton* cmd_;
    QStringList lines_;
};

}  // namespace zider::ui
