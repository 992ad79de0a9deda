/*
 * Turns a search window into the fixdat one by relabelling its button and passing the clicks on as
 * FixDatRequested.
 */
#include "collection_window.h"

#include <QPushButton>

namespace zider::ui {

CollectionWindow::CollectionWindow(QWidget* parent) : SearchWindow(parent) {
    setObjectName(QStringLiteral("frmCollection"));
    FixDatButton()->setText(QStringLiteral("fixdat作成"));
    connect(FixDatButton(), &QPushButton::clicked, this, &CollectionWindow::FixDatRequested);
}

}  // namespace zider::ui
