#include "prompter.h"

#include <QMessageBox>

#include "app_text.h"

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

}  // namespace

bool MessageBoxPrompter::AskOkCancel(QWidget* parent, const QString& text, BoxIcon icon) {
    QMessageBox box(ToQt(icon), QString::fromUtf8(kAppTitle), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxPrompter::Tell(QWidget* parent, const QString& text, BoxIcon icon,
                              const QString& detail) {
    QMessageBox box(ToQt(icon), QString::fromUtf8(kAppTitle), text, QMessageBox::Ok, parent);
    if (!detail.isEmpty()) {
        box.setDetailedText(detail);
    }
    box.exec();
}

}  // namespace zider::ui
