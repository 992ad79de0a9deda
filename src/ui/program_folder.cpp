#include "program_folder.h"

#include "files/program_folder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "files/native_path.h"
#include "qt_paths.h"

namespace zider::ui {

namespace {

namespace fs = std::filesystem;

// Set by the build from the one id that names every installed file.
constexpr std::string_view kAppId = ZIDER_APP_ID;
constexpr std::string_view kMarkerName = "installed";

}  // namespace

std::string_view AppId() {
    return kAppId;
}

bool IsInstalledCopy(const std::string& executableFolder) {
    // A trailing separator would make the folder's own name look empty.
    const fs::path folder = NativePath(executableFolder).lexically_normal();
    const fs::path bin = folder.has_filename() ? folder : folder.parent_path();
    if (bin.filename() != "bin") {
        return false;
    }
    const fs::path marker =
        bin.parent_path() / "share" / std::string(kAppId) / std::string(kMarkerName);
    std::error_code ec;
    return fs::is_regular_file(marker, ec);
}

ProgramFolder ChooseProgramFolder(const std::string& executableFolder,
                                  const std::string& userFolder) {
    // Without a home there is no user folder, and an empty folder would name the root.
    if (userFolder.empty() || !IsInstalledCopy(executableFolder)) {
        return {executableFolder, false};
    }
    return {userFolder, true};
}

void IdentifyApplication() {
    const QString id = QString::fromLatin1(kAppId.data(), static_cast<qsizetype>(kAppId.size()));
    QCoreApplication::setApplicationName(id);
    QGuiApplication::setDesktopFileName(id);
}

std::string UserDataFolder() {
    return ToStdPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

ProgramFolder ProgramFolderOfThisCopy() {
    // By the executable's own bytes: a folder whose name is no valid text is still
    // that folder (Qt's own answer is empty for it).
    std::string executable = ExecutableFolder();
    if (executable.empty()) {
        executable = ToStdPath(QCoreApplication::applicationDirPath());
    }
    return ChooseProgramFolder(executable, UserDataFolder());
}

bool EnsureFolder(const std::string& folder) {
    std::error_code ec;
    const fs::path path = NativePath(folder);
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

}  // namespace zider::ui
