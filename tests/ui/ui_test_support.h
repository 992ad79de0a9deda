// Shared pieces of the widget tests: a prompter the test answers, and ROM files
// (from the suites' ROM builder) written with Qt.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "prompter.h"
#include "support/rom_builder.h"

namespace zider::ui::test {

struct Box {
    QString text;
    BoxIcon icon;
    bool question;
    QString detail;
    QWidget* parent;  // the window the box belongs to
};

// Answers questions from a queue (Cancel when it runs dry) and records every box.
class FakePrompter : public Prompter {
  public:
    bool AskOkCancel(QWidget* parent, const QString& text, BoxIcon icon) override {
        boxes.push_back({text, icon, true, {}, parent});
        if (answers.empty()) {
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(QWidget* parent, const QString& text, BoxIcon icon, const QString& detail) override {
        boxes.push_back({text, icon, false, detail, parent});
    }

    std::deque<bool> answers;
    std::vector<Box> boxes;
};

// A 32 KiB cartridge image with a valid header checksum; the header is zero but for
// the title (15 characters at most) and the colour flag, and fill only varies the sum.
inline QByteArray SyntheticRom(const QByteArray& title, std::uint8_t cgbFlag,
                               std::uint8_t fill = 0) {
    const std::vector<std::uint8_t> rom = zider::test::RomBuilder(32 * 1024)
                                              .Fill(fill)
                                              .Header(HeaderBytes{})
                                              .Title(title.toStdString())
                                              .Set(hdr::kCgbFlag, cgbFlag)
                                              .HeaderChecksum()
                                              .Build();
    return QByteArray(reinterpret_cast<const char*>(rom.data()),
                      static_cast<qsizetype>(rom.size()));
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(bytes) == bytes.size();
}

}  // namespace zider::ui::test
