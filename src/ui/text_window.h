// frmText: the borderless one-line window with the clicked row's user-list line.
#pragma once

#include <QWidget>

class QLineEdit;

namespace zider::ui {

class TextWindow : public QWidget {
    Q_OBJECT

  public:
    explicit TextWindow(QWidget* parent = nullptr);

    void SetText(const QString& text);
    // The whole line as set; the box draws it bounded and drawable (shown_text.h).
    QString Text() const;
    QLineEdit* TextBox() const { return text_; }

  signals:
    // Closed by the window manager; the window is discarded with its text.
    void Closed();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QLineEdit* text_;
    QString line_;
};

}  // namespace zider::ui
