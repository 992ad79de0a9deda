/*
 * Lays out a fixed-size modal dialog with two mutually exclusive format buttons, OK and Cancel,
 * and hands the choice to the callback given at construction. Focus drives the selection: the
 * first show puts it on the CSV button, and the event filter checks whichever format button
 * receives it. OK reads that state, runs the callback and then accepts; Cancel closes without
 * calling it.
 */
#include "save_dialog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <algorithm>

#include "fonts.h"
#include "twips.h"
#include "window_frames.h"

namespace zider::ui {

// The format buttons take frame_ as their parent, so it must stay declared before them: members
// are initialised in declaration order.
SaveDialog::SaveDialog(std::function<void(bool asCsv)> ok, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      onOk_(std::move(ok)),
      frame_(new QGroupBox(QStringLiteral("Save Form"), this)),
      csv_(new QPushButton(QStringLiteral("CSV (カンマ区切り)"), frame_)),
      html_(new QPushButton(QStringLiteral("HTML (テーブル)"), frame_)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      choices_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("frmSave"));
    setWindowTitle(QStringLiteral("Save Option"));
    setModal(true);
    // Designed narrower than a title bar with its buttons needs: the window is made
    // wide enough for its title, the parts at their designed places in the middle.
    const QSize designed = PxSize(2580, 2190);
    const int widened = std::max(designed.width(), TitleBarWidth(windowTitle()));
    setGeometry(QRect(PxPoint(3930, 3300), QSize(widened, designed.height())));
    setFixedSize(widened, designed.height());
    KeepFrameHints(this, true);
    // Half the added width: with a design of 170 pixels and a title needing 200, the parts move
    // right by 15. The format buttons need no shift of their own, being placed relative to the
    // frame.
    const QPoint inset((widened - designed.width()) / 2, 0);

    const QFont gothic = GothicFont(9.0);
    frame_->setObjectName(QStringLiteral("Frame1"));
    frame_->setFont(gothic);
    frame_->setGeometry(PxRect(45, 15, 2500, 1590).translated(inset));

    int index = 0;
    for (QPushButton* choice : {csv_, html_}) {
        choice->setObjectName(QStringLiteral("SaveOption%1").arg(index));
        choice->setFont(gothic);
        choice->setCheckable(true);
        choice->setChecked(false);
        // Enter must reach OK, never toggle a choice.
        choice->setAutoDefault(false);
        choice->installEventFilter(this);
        choices_->addButton(choice, index);
        ++index;
    }
    choices_->setExclusive(true);
    csv_->setGeometry(PxRect(240, 300, 2000, 500));
    html_->setGeometry(PxRect(240, 900, 2000, 500));

    ok_->setObjectName(QStringLiteral("Command1"));
    ok_->setFont(gothic);
    ok_->setGeometry(PxRect(135, 1680, 1000, 380).translated(inset));
    ok_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("Command2"));
    cancel_->setGeometry(PxRect(1425, 1680, 1000, 380).translated(inset));

    setTabOrder(csv_, html_);
    setTabOrder(html_, ok_);
    setTabOrder(ok_, cancel_);

    connect(ok_, &QPushButton::clicked, this, [this] {
        // Read before the callback runs; with neither button checked this is false, the HTML case.
        const bool asCsv = csv_->isChecked();
        if (onOk_) {
            onOk_(asCsv);
        }
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void SaveDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show moves the focus to CSV; a dialog object shown again keeps the choice
    // made before.
    if (fresh_) {
        fresh_ = false;
        csv_->setFocus(Qt::OtherFocusReason);
    }
}

bool SaveDialog::eventFilter(QObject* watched, QEvent* event) {
    // A choice that takes the focus becomes the selected one.
    if (event->type() == QEvent::FocusIn) {
        if (auto* choice = qobject_cast<QPushButton*>(watched)) {
            // The exclusive group unchecks the other button in turn.
            choice->setChecked(true);
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zider::ui
