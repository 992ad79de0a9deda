#include "prompter.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

#include "app_text.h"
#include "window_frames.h"

namespace zider::ui {

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Critical:
            return QMessageBox::Critical;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A box sizes itself to its layout whenever it is shown: a row that asks for the
// title bar's width keeps a short text from leaving the title cut; it lies over the
// first row, as high as nothing, so the height stays. Called once the
// box is complete, as MakePlain.
void WidenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int at = grid == nullptr || text == nullptr ? -1 : grid->indexOf(text);
    if (at < 0) {
        return;
    }
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    // From the text's column on, so the columns before it (the icon's) keep their width.
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()) - margins, 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed),
                  row, column, 1, std::max(1, grid->columnCount() - column));
}

// The program's boxes show their text from the left margin when they have no icon
// (Qt keeps an indent there, as if for one), and plain buttons even where the
// desktop's style puts icons on them. Called once the box is complete: Qt builds
// the layout again whenever the icon, the details or another part change.
void MakePlain(QMessageBox& box) {
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        button->setIcon(QIcon());
    }
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr || box.icon() != QMessageBox::NoIcon) {
        return;
    }
    for (int i = grid->count() - 1; i >= 0; --i) {
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        if (column == 0 && grid->itemAt(i)->spacerItem() != nullptr) {
            delete grid->takeAt(i);
        }
    }
    // The first column is left with the parts across the box; no gap after it.
    grid->setHorizontalSpacing(0);
}

}  // namespace

bool MessageBoxPrompter::AskOkCancel(QWidget* parent, const QString& text, BoxIcon icon) {
    QMessageBox box(ToQt(icon), QString::fromUtf8(kAppTitle), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    MakePlain(box);
    WidenForTitle(box);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxPrompter::Tell(QWidget* parent, const QString& text, BoxIcon icon,
                              const QString& detail) {
    QMessageBox box(ToQt(icon), QString::fromUtf8(kAppTitle), text, QMessageBox::Ok, parent);
    if (!detail.isEmpty()) {
        box.setDetailedText(detail);
    }
    MakePlain(box);
    WidenForTitle(box);
    box.exec();
}

}  // namespace zider::ui
