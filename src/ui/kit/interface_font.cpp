#include "interface_font.h"
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace tavro {

bool installInterfaceFont() {
    static const bool installed = [] {
        bool ok = true;
        for (const char *face : {":/fonts/TavroSans-Regular.otf", ":/fonts/TavroSans-Bold.otf",
                                 ":/fonts/TavroSansExtra-Regular.otf", ":/fonts/TavroSansExtra-Bold.otf"}) {
            // Stored uncompressed in the executable (see src/ui/CMakeLists.txt) and handed over
            // without a copy: only the pages of the glyphs drawn become resident.
            const QResource resource(QString::fromLatin1(face));
            ok = ok && resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
                 QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                     reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()))) >= 0;
        }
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
