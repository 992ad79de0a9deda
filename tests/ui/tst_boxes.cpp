// Qt's own texts in Japanese, and the look of the program's message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProxyStyle>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <memory>

#include "prompter.h"
#include "qt_japanese.h"
#include "window_frames.h"

using namespace zider::ui;

namespace {

// Looks for the catalogue file itself, apart from loading it, so that a machine without the
// package skips the test while a catalogue that is there but does not load still fails it.
bool CatalogueInstalled() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_ja.qm"));
}

constexpr const char* kNoCatalogue =
    "Qt's Japanese catalogue qtbase_ja.qm is not installed (Debian: qt6-translations-l10n)";

// Puts icons on the buttons of dialogs, as the styles of some desktops do.
class IconButtonsStyle : public QProxyStyle {
  public:
    // Built on Fusion by name, so that apart from the one hint below the boxes look the same on
    // whatever desktop the tests run.
    IconButtonsStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
    // Answers the one hint that puts icons on dialog buttons and passes the others on to Fusion.
    // Without it the icon check in Inspect could pass merely because the style in use draws no
    // such icons.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Sets a style for as long as it lives. QApplication takes ownership of the style it is given, so
// nothing is deleted here. The end sets a new Fusion, not the style that was there before.
struct StyleForTheTest {
    explicit StyleForTheTest(QStyle* style) { QApplication::setStyle(style); }
    ~StyleForTheTest() { QApplication::setStyle(QStringLiteral("Fusion")); }
};

}  // namespace

// The prompter's calls block in a modal box until it is closed. Each box test therefore queues a
// zero timer first; it fires inside the box's own event loop, looks at or measures the box, and
// closes it with done(0) so that the call returns.
class BoxesTest : public QObject {
    Q_OBJECT

    void Inspect(QMessageBox* box, int icon, bool japanese, const QString& detail) {
        // The label is found by the object name Qt gives it, as QMessageBox has no accessor for
        // it; the null check catches a Qt that names it otherwise.
        const auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(text != nullptr);
        // Without an icon the text must start exactly at the layout's margin, so no empty column
        // is left. With one it must start more than 16 pixels further in: for a margin of 11, at
        // 28 or beyond.
        const int margin = box->layout()->contentsMargins().left();
        if (icon == int(BoxIcon::None)) {
            QCOMPARE(text->geometry().left(), margin);
        } else {
            QVERIFY(text->geometry().left() > margin + 16);
        }
        // Takes in the details button too, when the box has one; a failure names the button by its
        // text.
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
        }
        // Asked for question boxes alone: a message box need not have a Cancel button, and
        // button() would then return null.
        if (japanese) {
            QCOMPARE(box->button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
        }
        // The nested call at the end passes an empty detail, so it skips this part and the
        // recursion stops after one level.
        if (!detail.isEmpty()) {
            QAbstractButton* details = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                // Qt's details button has no standard button value to ask for, so its role is what
                // tells it from OK.
                if (box->buttonRole(b) == QMessageBox::ActionRole) {
                    details = b;
                }
            }
            QVERIFY(details != nullptr);
            details->click();
            const auto* shown = box->findChild<QTextEdit*>();
            QVERIFY(shown != nullptr);
            // Runs events until the text box is shown, so the second look at the layout comes
            // after the box has opened out.
            QTRY_VERIFY(shown->isVisible());
            // Showing the details keeps the text where it was.
            Inspect(box, icon, false, {});
        }
    }

  private slots:
    // A catalogue is looked up by context and source text together, which is why "&Copy" stands
    // here twice: the one-line and the multi-line editor each have an entry of their own.
    void qtTextsReadJapanese_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("box button") << "QPlatformTheme"
                                    << "Cancel"
                                    << "キャンセル";
        QTest::newRow("details button") << "QMessageBox"
                                        << "Show Details..."
                                        << "詳細を表示...";
        QTest::newRow("one-line box menu") << "QLineEdit"
                                           << "&Copy"
                                           << "コピー(&C)";
        QTest::newRow("one-line box select all") << "QLineEdit"
                                                 << "Select All"
                                                 << "すべてを選択";
        QTest::newRow("multi-line box menu") << "QWidgetTextControl"
                                             << "&Copy"
                                             << "コピー(&C)";
    }
    void qtTextsReadJapanese() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, japanese);
        if (!CatalogueInstalled()) {
            QSKIP(kNoCatalogue);
        }
        // Deleting a QTranslator also takes it out of the application, so the translation ends
        // with this test. A text the catalogue lacks comes back in English and fails the
        // comparison.
        const std::unique_ptr<QTranslator> installed(InstallQtJapanese());
        QVERIFY(installed != nullptr);
        QCOMPARE(QCoreApplication::translate(context.toUtf8(), source.toUtf8()), japanese);
    }

    // No row has both a question and a detail: AskOkCancel is given no detail, and Inspect would
    // look in vain for the details button.
    void boxesLeaveNoPlaceForAMissingIconAndPutNoneOnButtons_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("detail");
        QTest::newRow("question, no icon") << int(BoxIcon::None) << true << QString();
        QTest::newRow("question, information") << int(BoxIcon::Information) << true << QString();
        QTest::newRow("message, no icon") << int(BoxIcon::None) << false << QString();
        QTest::newRow("message with details, no icon")
            << int(BoxIcon::None) << false << QStringLiteral("/r/a.gb : 読み込めません");
        QTest::newRow("message with details, critical")
            << int(BoxIcon::Critical) << false << QStringLiteral("/r/a.gb : 読み込めません");
    }
    void boxesLeaveNoPlaceForAMissingIconAndPutNoneOnButtons() {
        QFETCH(int, icon);
        QFETCH(bool, question);
        QFETCH(QString, detail);
        // Set before the prompter makes its box, and put back only when the test function ends,
        // after the box is gone.
        const StyleForTheTest style(new IconButtonsStyle);
        // There is no skip here: if this is null, only the check of the Cancel text is left out
        // and the layout is still inspected.
        const std::unique_ptr<QTranslator> japanese(InstallQtJapanese());
        // Stays false if the timer finds no message box, so a box that never opened fails the test
        // instead of passing unseen.
        bool inspected = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                // A failed check returns from Inspect; the box is closed all the same.
                Inspect(box, icon, question && japanese != nullptr, detail);
                // Inspect returns nothing, so whether its checks held is read from the test's own
                // state.
                inspected = !QTest::currentTestFailed();
                box->done(0);
            }
        });
        MessageBoxPrompter prompter;
        if (question) {
            prompter.AskOkCancel(nullptr, QStringLiteral("全て削除してもよろしいですか？"),
                                 static_cast<BoxIcon>(icon));
        } else {
            prompter.Tell(nullptr, QStringLiteral("1個のファイルを読み込めませんでした。"),
                          static_cast<BoxIcon>(icon), detail);
        }
        QVERIFY(inspected);
    }

    // A window manager that draws an icon and three buttons beside the title (Openbox)
    // cuts it in a box sized to a short text alone.
    void boxesAreWideEnoughForTheirTitle_data() {
        QTest::addColumn<bool>("question");
        QTest::addColumn<int>("icon");
        QTest::newRow("question, no icon") << true << int(BoxIcon::None);
        QTest::newRow("message, no icon") << false << int(BoxIcon::None);
        QTest::newRow("message, critical") << false << int(BoxIcon::Critical);
    }
    void boxesAreWideEnoughForTheirTitle() {
        QFETCH(bool, question);
        QFETCH(int, icon);
        // These stay 0 if no box is found. The width check alone would then pass as 0 >= 0, so the
        // check that needed is above 0 has to come first.
        int width = 0;
        int needed = 0;
        int height = 0;
        int textHeight = 0;
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                width = box->width();
                needed = TitleBarWidth(box->windowTitle());
                height = box->height();
                // What the box has beyond its text must stay under 80 pixels: with a text 20 high,
                // the box must be less than 100. A spacer placed in a row of its own would add to
                // that.
                textHeight = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->height();
                box->done(0);
            }
        });
        MessageBoxPrompter prompter;
        // The text is a single letter, so that it cannot be what makes the box wide enough.
        if (question) {
            prompter.AskOkCancel(nullptr, QStringLiteral("x"), static_cast<BoxIcon>(icon));
        } else {
            prompter.Tell(nullptr, QStringLiteral("x"), static_cast<BoxIcon>(icon));
        }
        QVERIFY(needed > 0);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
        // No row of its own: the box is as high as before.
        QVERIFY(height < textHeight + 80);
    }

    // A long list of unreadable files on a small screen: the box stays within the
    // screen with its OK button, the text cut at a line's end with "…", and the
    // whole text behind the details button.
    void boxesTallerThanTheScreenAreCutToFit_data() {
        QTest::addColumn<bool>("withDetail");
        QTest::newRow("no details of its own") << false;
        QTest::newRow("details of its own") << true;
    }
    void boxesTallerThanTheScreenAreCutToFit() {
        QFETCH(bool, withDetail);
        // A heading, an empty line and 60 file lines make 62 lines. The checks for the cut mark
        // need this to be more than the screen of the test run can show.
        QStringList lines = {QStringLiteral("次のファイルは読み込めませんでした。"), QString()};
        for (int i = 0; i < 60; ++i) {
            lines.append(
                QStringLiteral("/home/user/roms/a/long/folder/name/f%1.gb : "
                               "名前付きパイプ（FIFO）です（通常のファイルではありません）")
                    .arg(i));
        }
        const QString text = lines.join(QLatin1Char('\n'));
        const QString detail = withDetail ? QStringLiteral("all of it") : QString();
        QRect area;
        QRect box;
        QRect withDetails;
        QRect ok;
        QString shown;
        QString details;
        QTimer::singleShot(0, this, [&] {
            if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                area = b->screen()->availableGeometry();
                // Taken before the details are opened; withDetails below takes the frame again
                // afterwards, as opening them makes the box grow.
                box = b->frameGeometry();
                const QAbstractButton* button = b->button(QMessageBox::Ok);
                // A button's position is relative to its parent, so it is mapped to screen
                // coordinates before it is compared with the screen's area.
                ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
                shown = b->text();
                details = b->detailedText();
                for (QAbstractButton* d : b->buttons()) {
                    if (b->buttonRole(d) == QMessageBox::ActionRole) {
                        d->click();
                    }
                }
                // Applies a layout change still pending from the click, so that the frame measured
                // next includes the opened details.
                b->layout()->activate();
                withDetails = b->frameGeometry();
                b->done(0);
            }
        });
        MessageBoxPrompter prompter;
        prompter.Tell(nullptr, text, BoxIcon::Critical, detail);
        // A default QRect is empty, so this fails when the timer never saw a box.
        QVERIFY(!area.isEmpty());
        QVERIFY2(box.height() <= area.height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(box.height()).arg(area.height())));
        QVERIFY(area.contains(ok));
        QVERIFY2(
            withDetails.height() <= area.height(),
            qPrintable(QStringLiteral("%1 > %2").arg(withDetails.height()).arg(area.height())));
        QVERIFY(shown.endsWith(QStringLiteral("\n…")));
        // Only the mark is taken off; the line break before it stays. What was shown must then be
        // the beginning of the whole text, up to and including the end of a line.
        QVERIFY(text.startsWith(shown.chopped(1)));
        // A detail given by the caller is kept as it is; without one the uncut text takes its
        // place.
        QCOMPARE(details, withDetail ? detail : text);
    }
};

// The main made here creates a QApplication, which the boxes need. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(BoxesTest)
#include "tst_boxes.moc"
