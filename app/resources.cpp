/*
 * Registers the compiled-in images once and builds pixmaps and icons from them; the loaders run
 * Init themselves.
 */
#include "resources.h"

#include <QString>
#include <array>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must resolve at
// global scope.
static void initImages() {
    Q_INIT_RESOURCE(images);
}

namespace resources {

void Init() {
    static const bool done = [] {
        initImages();
        return true;
    }();
    (void)done;
}

QPixmap AppIconPixmap() {
    Init();
    return QPixmap(QStringLiteral(":/icons/app.png"));
}

QIcon AppIcon() {
    return QIcon(AppIconPixmap());
}

QIcon MenuIcon(MenuImage index) {
    Init();
    // Must keep the order of MenuImage, whose value is the index.
    static constexpr std::array<const char*, 7> kNames = {"open",   "save", "exit",     "new",
                                                          "delete", "edit", "deleteall"};
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kNames[index])));
}

} // namespace resources
