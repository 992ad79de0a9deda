// Paths between Qt and the standard library layers, which hold them as std::string
// (UTF-8 on Windows, the file system's own bytes elsewhere).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>

#include "core/name_text.h"
#include "files/native_path.h"

namespace zider::ui {

inline std::string ToStdPath(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
#ifdef _WIN32
    return native.toUtf8().toStdString();
#else
    return QFile::encodeName(native).toStdString();
#endif
}

inline QString FromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path as people see it (PathText): a name that is not UTF-8 reads as Windows-31J,
// a control character shows as U+FFFD. Only for showing: it names no file.
inline QString FromStdPath(const std::string& path) {
    return FromStd(PathText(path));
}

// A file: URL for a local path. On POSIX systems the path's bytes go into the URL as
// they are, percent-encoded, so a name that is not valid UTF-8 still names its file;
// QUrl::fromLocalFile, taking text, would name another.
inline QUrl UrlFromStdPath(const std::string& path) {
#ifdef _WIN32
    return QUrl::fromLocalFile(FromStdPath(path));
#else
    const std::string absolute = PathString(std::filesystem::absolute(NativePath(path)));
    const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes.toPercentEncoding("/"));
#endif
}

// The local path a file: URL names, or nothing for another kind of URL. On POSIX
// systems a URL of this machine (no host, or "localhost") gives the bytes its percent
// escapes stand for: QUrl::toLocalFile decodes them as UTF-8 and puts U+FFFD for any
// byte that is not, which names no file.
inline std::optional<std::string> StdPathFromUrl(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
#ifndef _WIN32
    const QString host = url.host();
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        const QByteArray path =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path.toStdString();
    }
#endif
    const QString local = url.toLocalFile();
    if (local.isEmpty()) {
        return std::nullopt;
    }
    return ToStdPath(local);
}

}  // namespace zider::ui
