// Build-time helper for the Linux package: the hicolor PNGs of the application icon, drawn from the
// largest frame of the tray icon so the two never drift apart.
//   make_icons <source.ico> <outdir> <size>...   writes <outdir>/<N>x<N>/tavro-valdor.png
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <cstdio>

namespace {
int fail(const QString &message) {
    std::fprintf(stderr, "make_icons: %s\n", qPrintable(message));
    return 1;
}
} // namespace

int main(int argc, char *argv[]) {
    // No window system needed: QCoreApplication is enough for the image plugins.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: make_icons <source.ico> <outdir> <size>...\n");
        return 2;
    }

    QList<int> sizes;
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int n = args.at(i).toInt(&ok);
        if (!ok || n < 1 || n > 1024)
            return fail(QStringLiteral("bad size '%1'").arg(args.at(i)));
        sizes.append(n);
    }

    // The ICO handler's read() does not advance: every frame is reached with jumpToImage().
    QImageReader reader(args.at(1));
    const int frames = qMax(1, reader.imageCount());
    QImage largest;
    for (int i = 0; i < frames; ++i) {
        if (frames > 1 && !reader.jumpToImage(i))
            return fail(QStringLiteral("%1: cannot reach frame %2").arg(args.at(1)).arg(i));
        const QImage frame = reader.read();
        if (frame.isNull())
            return fail(QStringLiteral("%1: frame %2: %3").arg(args.at(1)).arg(i).arg(reader.errorString()));
        if (qint64(frame.width()) * frame.height() > qint64(largest.width()) * largest.height())
            largest = frame;
    }
    if (largest.width() != largest.height())
        return fail(QStringLiteral("%1: largest frame is not square").arg(args.at(1)));

    const QDir out(args.at(2));
    for (const int n : sizes) {
        if (n > largest.width())
            return fail(QStringLiteral("%1x%1 is larger than the largest frame (%2)").arg(n).arg(largest.width()));
        const QImage scaled = largest.scaled(n, n, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        // Pixels only: the ICO reader's text keys would otherwise become PNG text chunks.
        const QImage pixels =
            QImage(scaled.constBits(), scaled.width(), scaled.height(), scaled.bytesPerLine(), scaled.format()).copy();
        const QString dir = out.filePath(QStringLiteral("%1x%1").arg(n));
        if (!QDir().mkpath(dir))
            return fail(QStringLiteral("cannot create %1").arg(dir));
        const QString path = QDir(dir).filePath(QStringLiteral("tavro-valdor.png"));
        if (!pixels.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return 0;
}
