/*
 * Loads the qtbase_ja catalogue from the first folder that has it, Qt's own before the program's,
 * and installs it on the running application.
 */
#include "qt_japanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace zider::ui {

QTranslator* InstallQtJapanese() {
    QCoreApplication* app = QCoreApplication::instance();
    // Both the translator's parent and the second folder's path come from the application object,
    // so it must exist first.
    if (app == nullptr) {
        return nullptr;
    }
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
    };
    auto* translator = new QTranslator(app);
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            QCoreApplication::installTranslator(translator);
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

}  // namespace zider::ui
