#include "program_folder.h"

#include "files/program_folder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "core/paths.h"

#include "files/native_path.h"
#include "qt_paths.h"

namespace zider::ui {

namespace {

namespace fs = std::filesystem;

// Set by the build from the one id the desktop knows the program by.
constexpr std::string_view kAppId = ZIDER_APP_ID;

}  // namespace

std::string_view AppId() {
    return kAppId;
}

ProgramFolder ChooseProgramFolder(const std::string& executableFolder,
                                  const std::string& userFolder) {
    if (!zider::IsInstalledCopy(executableFolder)) {
        return {executableFolder, false};
    }
    // Without a user folder an installed copy has none: the folder it was installed
    // to is the system's, and an empty path would name the root or the working folder.
    return {userFolder, true};
}

void IdentifyApplication() {
    const QString id = QString::fromLatin1(kAppId.data(), static_cast<qsizetype>(kAppId.size()));
    QCoreApplication::setApplicationName(id);
    QGuiApplication::setDesktopFileName(id);
}

std::string UserDataFolder() {
#ifdef _WIN32
    return ToStdPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
#else
    // By the variables' own bytes (Qt's answer decodes them as text), and by the user
    // database when HOME is unset (where Qt's would be a folder under the root).
    const std::string home = UserDataHome();
    return home.empty() ? std::string() : JoinPath(home, AppId());
#endif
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

std::optional<std::string> EnsureFolder(const std::string& folder) {
    std::error_code made;
    const fs::path path = NativePath(folder);
    fs::create_directories(path, made);
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        return std::nullopt;
    }
    return made ? SystemReason(made.value()) : SystemReason(ENOTDIR);
}

}  // namespace zider::ui
