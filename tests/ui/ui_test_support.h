// Shared pieces of the widget tests: a prompter the test answers, and ROM files
// synthesised in a temporary folder.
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

namespace zider::ui::test {

struct Box {
    QString text;
    BoxIcon icon;
    bool question;
    QString detail;
};

// Answers questions from a queue (Cancel when it runs dry) and records every box.
class FakePrompter : public Prompter {
  public:
    bool AskOkCancel(QWidget*, const QString& text, BoxIcon icon) override {
        boxes.push_back({text, icon, true, {}});
        if (answers.empty()) {
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(QWidget*, const QString& text, BoxIcon icon, const QString& detail) override {
        boxes.push_back({text, icon, false, detail});
    }

    std::deque<bool> answers;
    std::vector<Box> boxes;
};

// A 32 KiB cartridge image with a valid header checksum.
inline QByteArray SyntheticRom(const QByteArray& title, std::uint8_t cgbFlag,
                               std::uint8_t fill = 0) {
    QByteArray rom(32 * 1024, static_cast<char>(fill));
    // The header itself is zero but for the fields set below; fill only varies the sum.
    for (int i = 0x100; i < 0x150; ++i) {
        rom[i] = 0;
    }
    for (int i = 0; i < title.size() && i < 15; ++i) {
        rom[0x134 + i] = title[i];
    }
    rom[0x143] = static_cast<char>(cgbFlag);
    rom[0x147] = 0;
    rom[0x148] = 0;
    rom[0x149] = 0;
    std::uint8_t sum = 0;
    for (int i = 0x134; i <= 0x14C; ++i) {
        sum = static_cast<std::uint8_t>(sum - static_cast<std::uint8_t>(rom[i]) - 1);
    }
    rom[0x14D] = static_cast<char>(sum);
    return rom;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(bytes) == bytes.size();
}

}  // namespace zider::ui::test
