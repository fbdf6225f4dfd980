/*
 * Keeps the one process-wide list font in a function-local static and grows a font's size by a
 * step.
 */
#include "ui/app/list_font.h"

#include <utility>

namespace {

std::optional<QFont>& TheListFont()
{
    static std::optional<QFont> font;
    return font;
}

}  // namespace

std::optional<QFont> ListFont()
{
    return TheListFont();
}

void SetListFont(std::optional<QFont> font)
{
    TheListFont() = std::move(font);
}

std::optional<QFont> GrownFont(const QFont& base, int change)
{
    QFont grown(base);
    // A positive pixel size means the font is sized in pixels; otherwise the point size is used,
    // e.g. 9 pt with change 3 gives 12 pt, and with -9 gives none.
    if (base.pixelSize() > 0) {
        const int pixels = base.pixelSize() + change;
        if (pixels <= 0) {
            return std::nullopt;
        }
        grown.setPixelSize(pixels);
        return grown;
    }
    const qreal points = base.pointSizeF() + change;
    if (base.pointSizeF() <= 0 || points <= 0) {
        return std::nullopt;
    }
    grown.setPointSizeF(points);
    return grown;
}
