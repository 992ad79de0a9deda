// Programs the widget tests run beside the window: the lister, to hold the window's
// files against its output, and Python's csv module, to read a CSV as RFC 4180 has it.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace zider::ui::test {

struct Run {
    int status = -1;  // the exit code; -1 when it crashed or did not end in time
    QByteArray out;
    QByteArray err;
};

inline Run RunProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The records of the CSV file at path, as reader (a Python program printing them as a
// JSON array of arrays of strings) reads them; empty when it refused the file.
inline std::vector<QStringList> ReadCsvWith(const char* reader, const QString& path) {
    const Run r = RunProgram(QStringLiteral("python3"),
                             {QStringLiteral("-c"), QString::fromUtf8(reader), path});
    if (r.status != 0) {
        qWarning("csv reader: %s", r.err.constData());
        return {};
    }
    std::vector<QStringList> rows;
    for (const QJsonValue record : QJsonDocument::fromJson(r.out).array()) {
        QStringList fields;
        for (const QJsonValue field : record.toArray()) {
            fields.append(field.toString());
        }
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace zider::ui::test
