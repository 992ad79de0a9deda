// Every message box of the program goes through one seam, so a test can answer it.
#pragma once

#include <QString>

class QWidget;

namespace zider::ui {

enum class BoxIcon { None, Information, Critical };

class Prompter {
  public:
    virtual ~Prompter() = default;
    // OK and Cancel; true only for OK.
    virtual bool AskOkCancel(QWidget* parent, const QString& text, BoxIcon icon) = 0;
    // OK only. detail, when not empty, is offered in full behind the text.
    virtual void Tell(QWidget* parent, const QString& text, BoxIcon icon,
                      const QString& detail = {}) = 0;
};

// Modal QMessageBox boxes titled with the application title.
class MessageBoxPrompter : public Prompter {
  public:
    bool AskOkCancel(QWidget* parent, const QString& text, BoxIcon icon) override;
    void Tell(QWidget* parent, const QString& text, BoxIcon icon,
              const QString& detail = {}) override;
};

}  // namespace zider::ui
