// The compiled-in pictures, by name.
#include "resources.h"

#include <QString>
#include <array>

// Kept outside the namespace because Q_INIT_RESOURCE declares a function that must be global.
static void initImages() {
    Q_INIT_RESOURCE(images);
}

namespace resources {

// The static's initializer runs once, however often this is called.
void init() {
    static const bool done = [] {
        initImages();
        return true;
    }();
    (void)done;
}

QPixmap appIconPixmap() {
    init();
    return QPixmap(QStringLiteral(":/icons/app.png"));
}

QIcon appIcon() {
    return QIcon(appIconPixmap());
}

QIcon menuIcon(MenuImage image) {
    init();
    // Must keep the order of MenuImage, whose value is the index: Delete is 4, giving
    // :/icons/delete.png.
    static constexpr std::array<const char*, MenuImageCount> kNames = {
        "open", "save", "exit", "new", "delete", "edit", "deleteall"};
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kNames[size_t(image)])));
}

} // namespace resources
