// The three list views of the main window: the ROM list (drop target) and the two
// picture-backed lists behind and above it.
#pragma once

#include <QListWidget>
#include <QPixmap>
#include <QTableView>
#include <string>
#include <vector>

class QMimeData;

namespace zider::ui {

// The local paths a drop carries, in the drop's order, as the file system spells them
// (StdPathFromUrl); empty when it carries none.
std::vector<std::string> LocalPathsOf(const QMimeData* mime);
// Whether it carries one at least; asked as a drag enters, without converting them all.
bool HasLocalPath(const QMimeData* mime);

// A list view that draws a picture from its top-left corner behind its rows.
class PictureList : public QListWidget {
    Q_OBJECT

  public:
    explicit PictureList(QWidget* parent = nullptr);
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

// lstRom: a report view whose header clicks, row clicks and file drops are handed to
// the main window; it never sorts by itself.
class RomListView : public QTableView {
    Q_OBJECT

  public:
    explicit RomListView(QWidget* parent = nullptr);
    // Widths and the fixed, compact row height; call once the model is set.
    void ApplyColumnLayout();
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }

  signals:
    void HeaderClicked(int column);
    void RowClicked(int position);
    void FilesDropped(const std::vector<std::string>& paths);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QPixmap picture_;
    bool dropAcceptable_ = false;  // decided once per drag, on entry
};

}  // namespace zider::ui
