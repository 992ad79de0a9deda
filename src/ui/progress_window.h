// frmProgress: the captionless progress window of the drop import, dragged by a
// left press anywhere on it.
#pragma once

#include <QString>
#include <QWidget>
#include <array>

class QLabel;
class QProgressBar;

namespace zider::ui {

// The phase label while a drop's folders are walked, before the checking pass.
inline constexpr const char* kWalkingText = "フォルダ内を検索中...";

class ProgressWindow : public QWidget {
    Q_OBJECT

  public:
    // The labels of Lab by what the drop import shows in them.
    static constexpr int kPathLabel = 0;
    static constexpr int kPhaseLabel = 1;
    static constexpr int kCounterLabel = 2;

    explicit ProgressWindow(QWidget* parent = nullptr);

    // Lab(0) to Lab(2). A path too long for Lab(0) is drawn with its middle left out
    // ("…"); Label gives it whole.
    void SetLabel(int index, const QString& text);
    QString Label(int index) const;
    QLabel* LabelWidget(int index) const;
    QProgressBar* Bar() const { return bar_; }

    // The press of a mouse button on the window, its bar or one of its labels.
    bool MouseCap(int button);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::array<QLabel*, 3> lab_{};
    std::array<QString, 3> texts_{};
    QProgressBar* bar_;
    bool centred_ = false;
};

}  // namespace zider::ui
