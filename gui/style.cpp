// The fonts and the combo boxes' items; everything else of the style is constants in the header.
#include "style.h"

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QStyledItemDelegate>

namespace style {

namespace {
class FixedItemHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width still follows the item's text and icon; only the height is replaced, so a larger
    // font or icon does not make the row taller.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), ListItemHeight};
    }
};
} // namespace

void useListItemHeight(QComboBox* box) {
    // The combo box does not own its delegate, so being its child is what frees the delegate with
    // the box.
    box->setItemDelegate(new FixedItemHeight(box));
}

void registerTahoma() {
    // Also ends a repeated call early, once an earlier one has registered the family.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    for (const char* path :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    }
}

QFont tahomaFont(int pixelHeight, bool bold, bool italic) {
    QFont f(QStringLiteral("Tahoma"));
    // Guides the substitute Qt picks when no Tahoma could be registered.
    f.setStyleHint(QFont::SansSerif);
    // Pixels, unlike points, do not scale with the screen's DPI; Qt ignores a size of zero or
    // less.
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

} // namespace style
