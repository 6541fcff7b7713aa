// Loads the embedded window font once.
#include "windowfont.h"

#include <QFontDatabase>
#include <QStringList>

// Resources linked from a static library register only when something names them.
static void registerResources() {
    Q_INIT_RESOURCE(jpgresize);
    Q_INIT_RESOURCE(fonts);
}

namespace jr::ui {

QFont windowFont() {
    static const QString family = [] {
        registerResources();
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Liberation Sans") : families.front();
    }();
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace jr::ui
