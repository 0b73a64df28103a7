// Writes the about box's frame at the rest position to a PNG, to look at without waiting for it
// on screen. Usage: about_snapshot out.png
#include "gui/aboutbox.h"
#include "gui/style.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    style::registerTahoma();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("about.png");
    AboutBox box;
    box.show();
    // Tick until the rest starts; bounded in case the rest never comes.
    for (int i = 0; i < 10000 && box.state() != AboutBox::State::Resting; ++i)
        box.rise();
    std::printf("scrollY %d, credits %d x %d\n", box.scrollY(), box.creditsImage().width(),
                box.creditsImage().height());
    const bool ok = box.findChild<QWidget*>(QStringLiteral("Image1"))->grab().save(out, "PNG");
    box.close();
    return ok ? 0 : 1;
}
