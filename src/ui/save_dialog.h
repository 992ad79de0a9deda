// frmSave: the modal choice between the CSV and the HTML game list.
#pragma once

#include <QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace zider::ui {

class SaveDialog : public QDialog {
    Q_OBJECT

  public:
    // ok is called with asCsv when OK is pressed, before the dialog hides.
    explicit SaveDialog(std::function<void(bool asCsv)> ok, QWidget* parent = nullptr);

    QPushButton* CsvChoice() const { return csv_; }
    QPushButton* HtmlChoice() const { return html_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(bool)> onOk_;
    QGroupBox* frame_;
    QPushButton* csv_;
    QPushButton* html_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QButtonGroup* choices_;
    bool fresh_ = true;
};

}  // namespace zider::ui
