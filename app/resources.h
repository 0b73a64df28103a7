#pragma once
// The pictures of the program, drawn for it: the application icon and the menu images.
#include <QIcon>
#include <QPixmap>

namespace resources {

// Makes the compiled-in pictures available (needed once, before the first use, in every program
// that links them statically).
void Init();

// The application icon, a 48 x 48 picture.
QIcon AppIcon();
QPixmap AppIconPixmap();

// The seven 16 x 16 menu images, by their index in the main window's image list.
enum MenuImage { ImgOpen = 0, ImgSave, ImgExit, ImgNew, ImgDelete, ImgEdit, ImgDeleteAll };
QIcon MenuIcon(MenuImage index);

} // namespace resources
