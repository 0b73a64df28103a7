// Writes the about box's frame at the rest position to a PNG, to look at without waiting for it
// on screen. Usage: about_snapshot out.png
#include "about/frmabout.h"
#include "gui/platform.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    registerTahoma();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("about.png");
    TfrmAbout box;
    box.show();
    // Tick until the rest starts; bounded in case the rest never comes.
    for (int i = 0; i < 10000 && box.State() != TfrmAbout::TState::Resting; ++i)
        box.tmrUpTimer();
    std::printf("ScrollY %d, credits %d x %d\n", box.ScrollY(), box.CreditsImage().width(),
                box.CreditsImage().height());
    const bool ok = box.Image1->grab().save(out, "PNG");
    box.close();
    return ok ? 0 : 1;
}
