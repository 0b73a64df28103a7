#pragma once
// The pictures of the program, drawn for it: the application icon and the menu images.
#include <QIcon>
#include <QPixmap>

namespace resources {

// Makes the compiled-in pictures available (needed once, before the first use, in every program
// that links them statically).
void init();

// The application icon, a 48 x 48 picture.
QIcon appIcon();
QPixmap appIconPixmap();

// The seven 16 x 16 menu images, in the order of the main window's image list.
enum class MenuImage { Open, Save, Exit, New, Delete, Edit, DeleteAll };
inline constexpr int MenuImageCount = 7;
QIcon menuIcon(MenuImage image);

} // namespace resources
