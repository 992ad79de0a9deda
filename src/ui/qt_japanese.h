// Qt's own texts (the buttons of message boxes, the context menus of text boxes) in
// Japanese like the rest of the windows, whatever the locale of the system.
#pragma once

class QTranslator;

namespace zider::ui {

// Installs Qt's Japanese catalogue, from Qt's translations folder or from a
// "translations" folder beside the executable. The translator belongs to the
// application (deleting it uninstalls it); null when no catalogue was found.
QTranslator* InstallQtJapanese();

}  // namespace zider::ui
