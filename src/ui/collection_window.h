// The side window of the collection against the DATs loaded: for each DAT its name,
// how many of its games the list holds and the names of those it does not, and a
// button that writes the fixdat. A search window in all but its words.
#pragma once

#include "search_window.h"

namespace zider::ui {

class CollectionWindow : public SearchWindow {
    Q_OBJECT

  public:
    explicit CollectionWindow(QWidget* parent = nullptr);

    QPushButton* FixDatButton() const { return SearchButton(); }

  signals:
    void FixDatRequested();
};

}  // namespace zider::ui
