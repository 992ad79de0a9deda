// The side window of the collection against the DATs loaded: for each DAT its name,
// how many of its games the list holds and the names of those it does not, and a
// button that writes the fixdat. A search window in its frame, its button and its
// closing; its text is its own, as it is made again while the user reads it.
#pragma once

#include <QStringList>

#include "search_window.h"

class QTextEdit;

namespace zider::ui {

class CollectionWindow : public SearchWindow {
    Q_OBJECT

  public:
    explicit CollectionWindow(QWidget* parent = nullptr);

    QPushButton* FixDatButton() const { return SearchButton(); }

    // Lines end in CR LF; each is drawn bounded and drawable (shown_text.h), and its
    // wrapped rows start under its first character after its leading blanks. A new
    // text keeps the line at the top of the view and the selection where the new
    // text still holds those lines; the same text again changes nothing. The search
    // window's own box stays hidden and empty.
    void SetText(const QString& text);
    // The whole lines as set, each ending in LF but the last.
    QString Text() const;
    QTextEdit* TextBox() const { return box_; }

  signals:
    void FixDatRequested();
    // After each show, once the window manager has framed the window: its place is
    // chosen again by the frame it really has.
    void Framed();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Where the view and the selection stand, by line and place in the line.
    struct Kept {
        int topLine = 0;
        int topOffset = 0;  // pixels of the top line above the view
        int scroll = 0;
        int anchorLine = 0;
        int anchorColumn = 0;
        int positionLine = 0;
        int positionColumn = 0;
    };

    Kept Keep() const;
    void Fill();
    void Restore(const QStringList& before, const Kept& kept);
    int LineTop(int line) const;
    QString Copied() const;
    void EmitAtEachFraming();

    QTextEdit* box_;
    QStringList lines_;
};

}  // namespace zider::ui
