// gb.dat handed to the opener that finds the user's editor (xdg-open): the window
// goes on at once, and an opener that ends without opening it, or never starts, is
// told in a box with its reason.
#include <QProcess>
#include <QTest>

#include "main_fixture.h"

using namespace zider;
using namespace zider::ui;
using namespace zider::ui::test;

class EditorTest : public QObject {
    Q_OBJECT

  private slots:
    void anOpenerThatFailsIsToldWithItsReason_data() {
        QTest::addColumn<QStringList>("opener");
        QTest::addColumn<QStringList>("told");  // parts of the box's text; none: no box
        const QString sh = QStringLiteral("/bin/sh");
        const QString c = QStringLiteral("-c");
        const QString name = QStringLiteral("opener");
        QTest::newRow("opened") << QStringList{sh, c, QStringLiteral("exit 0"), name}
                                << QStringList{};
        QTest::newRow("no application for the file, as xdg-open says")
            << QStringList{sh, c,
                           QStringLiteral("echo 'xdg-open: 882: firefox: not found' >&2; "
                                          "echo \"xdg-open: no method available for opening "
                                          "'$1'\" >&2; exit 3"),
                           name}
            << QStringList{QStringLiteral("/bin/shが終了コード 3 で終了しました (xdg-open: no "
                                          "method available for opening 'file:///"),
                           QStringLiteral("/gb.dat')")};
        QTest::newRow("ended without a word")
            << QStringList{sh, c, QStringLiteral("exit 4"), name}
            << QStringList{QStringLiteral("/bin/shが終了コード 4 で終了しました")};
        QTest::newRow("killed") << QStringList{sh, c, QStringLiteral("kill -KILL $$"), name}
                                << QStringList{QStringLiteral("/bin/shが異常終了しました")};
        QTest::newRow("a report of a megabyte, read as far as a reason goes")
            << QStringList{sh, c,
                           QStringLiteral("head -c 1048576 /dev/zero | tr '\\000' x >&2; exit 1"),
                           name}
            << QStringList{QStringLiteral("終了コード 1 で終了しました (xxxx")};
        QTest::newRow("not installed")
            << QStringList{QStringLiteral("/nonexistent/xdg-open")}
            << QStringList{QStringLiteral("/nonexistent/xdg-openを実行できません (")};
    }
    void anOpenerThatFailsIsToldWithItsReason() {
        QFETCH(QStringList, opener);
        QFETCH(QStringList, told);
        MainFixture f;
        f.editorOpener = opener;
        MainWindow& w = f.Make();
        QTest::keyClick(&w, Qt::Key_F3);
        // Not waited for: the window's thread goes on before the opener has ended.
        QVERIFY(f.prompter.boxes.empty());
        QTRY_VERIFY(w.findChildren<QProcess*>().isEmpty());
        QVERIFY(QFile::exists(f.Path("gb.dat")));
        if (told.isEmpty()) {
            QVERIFY(f.prompter.boxes.empty());
            return;
        }
        QCOMPARE(f.prompter.boxes.size(), std::size_t{1});
        const Box& box = f.prompter.boxes[0];
        QCOMPARE(box.icon, BoxIcon::Critical);
        QVERIFY2(box.text.startsWith(QStringLiteral("テキストエディタを起動できませんでした。\n") +
                                     f.Path("gb.dat") + QLatin1Char('\n')),
                 qPrintable(box.text));
        for (const QString& part : told) {
            QVERIFY2(box.text.contains(part), qPrintable(box.text.left(300)));
        }
        QVERIFY(box.text.size() < 5000);
        // The reason is the last line said; all of it is behind the box.
        QVERIFY(!box.text.contains(QStringLiteral("firefox")));
        const bool twoLines = opener.join(QLatin1Char(' ')).contains(QStringLiteral("firefox"));
        QCOMPARE(box.detail.isEmpty(), !twoLines);
        if (twoLines) {
            QVERIFY2(box.detail.startsWith(QStringLiteral("xdg-open: 882: firefox: not found\n")),
                     qPrintable(box.detail));
        }
    }
};

QTEST_MAIN(EditorTest)
#include "tst_editor.moc"
