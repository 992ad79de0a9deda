// A drag source for the end-to-end test: a small window that, when pressed, starts
// a real drag of the files named on its command line, in that order. xdotool moves
// the pointer; the window system carries the drag to whatever window is under it.
//
//   zider_drag_source X Y FILE...
//
// The window is put at X, Y (80 x 80 pixels). It prints "ready" once shown,
// "dropped" or "refused" when the drag ends, and "fetched" whenever the target asks
// this process for the file list (on entering, and after the drop); it quits ten
// seconds after the drag.
#include <QApplication>
#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

// Tells each time the target fetches the file list: the fetch after the drop is the
// one the import uses, and only then may this process end.
class TellingMimeData : public QMimeData {
  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType == QStringLiteral("text/uri-list")) {
            std::puts("fetched");
            std::fflush(stdout);
        }
        return QMimeData::retrieveData(mimeType, type);
    }
};

class Source : public QWidget {
  public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("zider drag source"));
        setWindowFlag(Qt::FramelessWindowHint);
        setFixedSize(80, 80);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 120, 215));
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, this, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            return;
        }
        auto* drag = new QDrag(this);
        auto* data = new TellingMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::puts(action == Qt::IgnoreAction ? "refused" : "dropped");
        std::fflush(stdout);
        QTimer::singleShot(10000, qApp, &QApplication::quit);
    }

  private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: zider_drag_source X Y FILE...\n", stderr);
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i) {
        // The path's own bytes, percent-encoded as file managers send them: a name
        // that is not UTF-8 reaches the drop as it is on the disk.
        const QByteArray path(argv[i]);
        urls.push_back(QUrl::fromEncoded("file://" + path.toPercentEncoding("/")));
    }
    Source source(urls);
    source.move(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    source.show();
    return app.exec();
}
