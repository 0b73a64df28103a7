// Draws the program's pictures and writes them as PNG files into the given directory (by default
// the current one): app.png, the 48 x 48 application icon (opaque, at most 256 colours), and the
// seven 16 x 16 menu images with transparency. The results are committed under gui/icons; run
// this again only to change them.
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

QImage Small(const Draw& draw) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    draw(p);
    return img;
}

void Px(QPainter& p, int x, int y, const QColor& c) {
    p.fillRect(x, y, 1, 1, c);
}

// Pixel rows, one string per row, '#' for a set pixel.
void Pattern(QPainter& p, int x0, int y0, std::initializer_list<const char*> rows,
             const QColor& c) {
    int y = y0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x)
            if (row[x] == '#')
                Px(p, x0 + x, y, c);
        ++y;
    }
}

// ---- the menu images ----

const QColor kFolderEdge(150, 105, 10);
const QColor kFolderBack(230, 180, 40);
const QColor kFolderFront(255, 220, 80);
const QColor kFolderLight(255, 240, 160);

// An open folder in the lower part of the image: the back with its tab, the front flap tilted
// open towards the viewer.
void OpenFolder(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // back and tab
    p.setPen(kFolderEdge);
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygon({{0, 5}, {4, 5}, {5, 6}, {11, 6}, {11, 14}, {0, 14}}));
    // front flap
    p.setBrush(kFolderFront);
    p.drawPolygon(QPolygon({{2, 9}, {14, 9}, {11, 14}, {0, 14}}));
    p.setPen(kFolderLight);
    p.drawLine(3, 10, 12, 10);
}

// A thick vertical arrow: shaft from yFrom to the head's base, head pointing to yTip.
void VerticalArrow(QPainter& p, int cx, int yTip, bool up, const QColor& fill, const QColor& edge) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(edge);
    p.setBrush(fill);
    const int d = up ? 1 : -1;
    // head 7 wide, 4 high; shaft 3 wide, 4 long
    QPolygon arrow({{cx, yTip},
                    {cx + 3, yTip + 3 * d},
                    {cx + 1, yTip + 3 * d},
                    {cx + 1, yTip + 7 * d},
                    {cx - 1, yTip + 7 * d},
                    {cx - 1, yTip + 3 * d},
                    {cx - 3, yTip + 3 * d}});
    p.drawPolygon(arrow);
}

void DrawOpen(QPainter& p) {
    OpenFolder(p);
    VerticalArrow(p, 11, 0, true, QColor(40, 190, 40), QColor(0, 100, 0));
}

void DrawSave(QPainter& p) {
    OpenFolder(p);
    VerticalArrow(p, 11, 8, false, QColor(120, 200, 255), QColor(20, 90, 180));
}

void DrawExit(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // the frame and the dark doorway
    p.setPen(QColor(90, 55, 20));
    p.setBrush(QColor(25, 25, 35));
    p.drawRect(6, 1, 9, 14);
    // the door leaf, opened inwards on its right hinge, seen at an angle
    p.setPen(QColor(110, 65, 20));
    p.setBrush(QColor(185, 120, 55));
    p.drawPolygon(QPolygon({{11, 3}, {14, 2}, {14, 15}, {11, 13}}));
    Px(p, 12, 8, QColor(250, 220, 90)); // the handle
    // the blue arrow into the doorway
    p.setPen(QColor(0, 40, 150));
    p.setBrush(QColor(40, 110, 240));
    p.drawPolygon(QPolygon({{0, 7}, {5, 7}, {5, 4}, {9, 8}, {5, 12}, {5, 9}, {0, 9}}));
}

void DrawNew(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // the sheet with its top right corner folded down
    p.setPen(QColor(110, 110, 110));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{2, 0}, {9, 0}, {13, 4}, {13, 15}, {2, 15}}));
    p.setBrush(QColor(215, 215, 215));
    p.drawPolygon(QPolygon({{9, 0}, {9, 4}, {13, 4}}));
    // the green exclamation mark
    const QColor green(0, 150, 40);
    p.fillRect(7, 5, 2, 6, green);
    p.fillRect(7, 12, 2, 2, green);
}

void DrawDelete(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor blue(0, 30, 130);
    for (int i = 0; i < 10; ++i) {
        Px(p, 3 + i, 3 + i, blue);
        Px(p, 4 + i, 3 + i, blue);
        Px(p, 12 - i, 3 + i, blue);
        Px(p, 11 - i, 3 + i, blue);
    }
}

void DrawEdit(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(20, 20, 20);
    Pattern(p, 1, 1, {".##.", "#..#", "####", "#..#", "#..#"}, ink);
    Pattern(p, 6, 1, {"###.", "#..#", "###.", "#..#", "###."}, ink);
    Pattern(p, 11, 1, {".###", "#...", "#...", "#...", ".###"}, ink);
    // the tick, two pixels thick: a short stroke down, a long one up
    const QColor blue(0, 30, 130);
    Pattern(p, 2, 8,
            {"..........##", ".........##.", "........##..", ".......##...", "##....##....",
             ".##..##.....", "..####......", "...##......."},
            blue);
}

void DrawDeleteAll(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    auto cross = [&p](int dx, int dy, const QColor& c) {
        for (int i = 0; i < 10; ++i)
            for (int w = -1; w <= 1; ++w) {
                Px(p, dx + 2 + i + w, dy + 2 + i, c);
                Px(p, dx + 11 - i + w, dy + 2 + i, c);
            }
    };
    cross(2, 2, QColor(128, 128, 128)); // the shadow
    cross(0, 0, QColor(220, 0, 0));
}

// ---- the application icon ----

// At most 256 colours, every one opaque: the most frequent colours make the palette and every
// other pixel takes the nearest of them. (Qt's own conversion maps onto a fixed colour cube,
// which shifts the tile's blue.)
QImage ToPalette(const QImage& rgb) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[rgb.pixel(x, y) | 0xFF000000u];
    std::vector<std::pair<int, QRgb>> byCount;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(-it.value(), it.key());
    std::sort(byCount.begin(), byCount.end());
    QList<QRgb> palette;
    for (const auto& [count, colour] : byCount) {
        if (palette.size() == 256)
            break;
        palette.append(colour);
    }
    auto nearest = [&palette](QRgb c) {
        int best = 0;
        long bestD = -1;
        for (int i = 0; i < palette.size(); ++i) {
            const long dr = qRed(c) - qRed(palette[i]);
            const long dg = qGreen(c) - qGreen(palette[i]);
            const long db = qBlue(c) - qBlue(palette[i]);
            const long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                best = i;
                bestD = d;
            }
        }
        return best;
    };
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            out.setPixel(x, y, uint(nearest(rgb.pixel(x, y) | 0xFF000000u)));
    return out;
}

QImage AppIcon() {
    QImage img(48, 48, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // the tile: a blue square with a dark rim and a lighter inner edge
    p.fillRect(img.rect(), QColor(5, 10, 50));
    p.fillRect(QRect(2, 2, 44, 44), QColor(40, 80, 200));
    p.fillRect(QRect(4, 4, 40, 40), QColor(30, 60, 170));

    // the question mark: a hook, a stem and a dot, with a dark shadow under it
    QPainterPath hook;
    hook.moveTo(15.5, 14);
    hook.arcTo(QRectF(15.5, 5, 17, 16), 180, -270); // over the top, round to the left-hand side
    hook.lineTo(24, 22);
    hook.lineTo(24, 26);
    auto drawMark = [&](const QPointF& off, const QColor& c) {
        p.save();
        p.translate(off);
        p.setPen(QPen(c, 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(24, 32.5), 3.2, 3.2);
        p.restore();
    };
    drawMark({1.5, 1.5}, QColor(5, 10, 50));
    drawMark({0, 0}, QColor(255, 215, 40));

    // the four answers
    const QColor answers[] = {QColor(230, 40, 40), QColor(40, 200, 60), QColor(255, 160, 20),
                              QColor(60, 200, 255)};
    for (int i = 0; i < 4; ++i) {
        const QPointF c(9.5 + i * 9.66, 41.5);
        p.setPen(QPen(QColor(5, 10, 50), 1));
        p.setBrush(answers[i]);
        p.drawEllipse(c, 3.3, 3.3);
    }
    p.end();
    return ToPalette(img);
}

bool Save(const QImage& img, const QString& dir, const char* name) {
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    bool ok = Save(AppIcon(), dir, "app.png");
    ok = Save(Small(DrawOpen), dir, "open.png") && ok;
    ok = Save(Small(DrawSave), dir, "save.png") && ok;
    ok = Save(Small(DrawExit), dir, "exit.png") && ok;
    ok = Save(Small(DrawNew), dir, "new.png") && ok;
    ok = Save(Small(DrawDelete), dir, "delete.png") && ok;
    ok = Save(Small(DrawEdit), dir, "edit.png") && ok;
    ok = Save(Small(DrawDeleteAll), dir, "deleteall.png") && ok;
    return ok ? 0 : 1;
}
