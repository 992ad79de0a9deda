#include "prompter.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextEdit>
#include <algorithm>

#include "app_text.h"
#include "window_frames.h"
#include "window_manager.h"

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

// A box that grows while shown (its details opened) is moved to stay on the screen.
class KeptOnScreen final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched->isWidgetType()) {
            auto* box = static_cast<QWidget*>(watched);
            if (box->isVisible()) {
                KeepOnScreen(box);
            }
        }
        return false;
    }
};

// What a window manager may add below and beside the title bar.
constexpr int kFrameAllowance = 8;

// A box taller than the screen would put its own OK button out of reach: lines are
// taken off the end of its text, which then ends in "…", until it fits, and the
// whole text stays behind the details button. Run once the box is shown, when Qt has
// given it its size; the box keeps its modality.
void FitOnScreen(QMessageBox& box) {
    const QScreen* screen = box.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    int room = area.height() - titleBar - kFrameAllowance;
    const QStringList lines = box.text().split(QLatin1Char('\n'));
    if (box.frameGeometry().height() <= room || lines.size() < 2) {
        return;
    }
    if (box.detailedText().isEmpty()) {
        box.setDetailedText(box.text());
        MakePlain(box);
        WidenForTitle(box);
    }
    // Room for the details too, so that showing them keeps OK on the screen.
    if (const auto* details = box.findChild<QTextEdit*>()) {
        // Qt shows the text below a rule, with a gap on either side of it.
        room -= details->sizeHint().height() + 2 * box.layout()->spacing() + kFrameAllowance;
    }
    // The most lines that fit, found by halving: each try lays the box out again.
    const auto cutTo = [&](qsizetype kept) {
        box.setText(lines.mid(0, kept).join(QLatin1Char('\n')) + QStringLiteral("\n…"));
        return box.frameGeometry().height() <= room;
    };
    qsizetype fits = 1;
    qsizetype tooMany = lines.size();
    while (tooMany - fits > 1) {
        const qsizetype middle = fits + (tooMany - fits) / 2;
        (cutTo(middle) ? fits : tooMany) = middle;
    }
    cutTo(fits);
    // Qt placed the box for its first height: over its parent again, title bar and all
    // on the screen.
    QRect placed(QPoint(), box.size());
    const QWidget* parent = box.parentWidget();
    placed.moveCenter(parent != nullptr ? parent->window()->frameGeometry().center()
                                        : area.center());
    const int top = area.top() + titleBar;
    placed.moveTop(std::clamp(placed.top(), top,
                              std::max(top, area.bottom() - kFrameAllowance - placed.height())));
    box.move(placed.topLeft());
    KeepOnScreen(&box);
    box.installEventFilter(new KeptOnScreen(&box));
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
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    FitOnScreen(box);
    box.exec();
}

}  // namespace zider::ui
