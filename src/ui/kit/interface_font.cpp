#include "ui/kit/interface_font.h"
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace tavro {

namespace {
// Stored uncompressed in the executable (see src/ui/CMakeLists.txt) and handed over without a
// copy: only the pages of the glyphs drawn become resident.
bool addInPlace(const char *path) {
    const QResource resource(QString::fromLatin1(path));
    return resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
           QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
               reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()))) >= 0;
}
} // namespace

bool installInterfaceFont() {
    static const bool installed = [] {
        // Every face is added before the first window: adding one later empties the font caches
        // and lays out every text again.
        addInPlace(":/fonts/MaterialIcons-Regular.ttf"); // else the system's copy, if any
        bool ok = true;
        for (const char *face : {":/fonts/TavroSans-Regular.otf", ":/fonts/TavroSans-Bold.otf",
                                 ":/fonts/TavroSansExtra-Regular.otf", ":/fonts/TavroSansExtra-Bold.otf"})
            ok = ok && addInPlace(face);
        if (ok) {
            // Characters of the backend's texts that the interface's own cut lacks come from the
            // extra cut before any system font is opened.
            QFont::insertSubstitution(QString::fromLatin1(kInterfaceFontFamily), QStringLiteral("Tavro Sans Extra"));
            QFont font = QGuiApplication::font();
            font.setFamilies({QString::fromLatin1(kInterfaceFontFamily)});
            QGuiApplication::setFont(font);
        }
        return ok;
    }();
    return installed;
}

} // namespace tavro
