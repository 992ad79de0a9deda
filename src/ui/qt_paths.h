// Paths between Qt and the standard library layers, which hold them as std::string
// (UTF-8 on Windows, the file system's own bytes elsewhere).
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <string>

namespace zider::ui {

inline std::string ToStdPath(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
#ifdef _WIN32
    return native.toUtf8().toStdString();
#else
    return QFile::encodeName(native).toStdString();
#endif
}

inline QString FromStdPath(const std::string& path) {
#ifdef _WIN32
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
#else
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
#endif
}

inline QString FromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace zider::ui
