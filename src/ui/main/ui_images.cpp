/*
 * Supplies the window's icons and small pictures. The built-in icon is assembled from PNG
 * resources at fixed sizes. The program icon prefers an .ico file in the program folder and
 * otherwise falls back to the built-in one. The busy cursor and the password-view eye are painted
 * in code onto transparent pixmaps. Nothing is kept between calls, so each call builds a new Qt
 * object.
 */
#include "ui/main/ui_images.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include "platform/folders.h"

namespace {

// The sizes cmake/TavrinIcons.cmake renders from resources/icons/tavrin.svg into the program.
constexpr int kBuiltInIconSizes[] = {16, 32, 48, 256};
constexpr int kCursorSize = 32;

}  // namespace

QIcon TavrinIcon()
{
    // The resources live in a static library, whose unreferenced parts the linker drops.
    Q_INIT_RESOURCE(tavrin_icons);
    QIcon icon;
    // Each PNG is added with its own QSize, which lets QIcon pick the closest rendering for the
    // size asked; for 16 the resource is :/icons/tavrin-16.png.
    for (const int size : kBuiltInIconSizes)
        icon.addFile(QStringLiteral(":/icons/tavrin-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon ProgramIcon()
{
    // ProgramFolder() is joined without a separator, so it must already end in one. When it is
    // empty, the check below skips the file.
    const QString path = QString::fromStdString(ProgramFolder()) + QStringLiteral("Tavrin.ico");
    if (!ProgramFolder().empty() && QFile::exists(path)) {
        QIcon icon(path);
        // A file that exists but does not load as an icon also falls through to the built-in icon.
        if (!icon.isNull())
            return icon;
    }
    return TavrinIcon();
}

QCursor BusyCursorFrame(int frame)
{
    // An out-of-range frame becomes 8, the frame with every dot lit.
    if (frame < 0 || frame > 8)
        frame = 8;
    QPixmap pixmap(kCursorSize, kCursorSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Eight dots around a circle; the frame decides which of them is lit.
    const QPointF centre(kCursorSize / 2.0, kCursorSize / 2.0);
    for (int i = 0; i < 8; ++i) {
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(45.0 * i);
        // Each dot sits 10 pixels above the centre, turned 45 degrees per index; for i = 2 it
        // lands 10 pixels right of the centre, at (26, 16).
        const QPointF dot = turn.map(QPointF(0, -10));
        // Frames 0 to 7 light only the dot at that index, and frame 8 lights all eight.
        const bool lit = (i == frame % 8) || frame == 8;
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(lit ? QColor(0, 120, 215) : QColor(150, 150, 150));
        painter.drawEllipse(dot, 3.5, 3.5);
    }
    // The hotspot is the pixmap's centre, so the dots turn around the pointer's position.
    return QCursor(pixmap, kCursorSize / 2, kCursorSize / 2);
}

QPixmap PasswordViewBitmap()
{
    QPixmap pixmap(16, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath eye;
    // Two quadratic curves run from (1, 6) to (15, 6) and back, one bulging up and one down, to
    // outline the eye; the filled dot at (8, 6) is the pupil.
    eye.moveTo(1, 6);
    eye.quadTo(8, -2, 15, 6);
    eye.quadTo(8, 14, 1, 6);
    painter.setPen(QPen(QColor(40, 40, 40), 1.2));
    painter.setBrush(Qt::white);
    painter.drawPath(eye);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QPointF(8, 6), 2.5, 2.5);
    return pixmap;
}
