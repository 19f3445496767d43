// The traffic chart's geometry: placeholder cases, axis top, label step, bar width, bar heights and
// colours, date labels, the volume format and the forecast row.
#include "ui/account/traffic_history_chart.h"
#include <QTest>

using namespace tavro;
using namespace tavro::traffic_chart;

namespace {
// Checks the numbers behind the traffic chart without drawing anything. Daily megabytes become a
// dated history, which geometry() turns, with the remaining volume and the chart width, into bars,
// labels, grid lines and an optional forecast. The small formatters for volume, date and forecast
// text are also tested directly. Dates start from a fixed day, so results don't hang on the clock.
QuotaHistory series(const QList<double> &mbs) {
    QuotaHistory h;
    const QDate first(2026, 2, 1);
    for (qsizetype i = 0; i < mbs.size(); ++i)
        h.series.append({first.addDays(i).toString(Qt::ISODate), mbs[i]});
    return h;
}
// Maps labels back to bar indexes by equal centre x, in label order. A label that sits over no bar
// is dropped, so a misplaced one shows up as a missing index.
QList<int> labelled(const Geometry &g) {
    QList<int> out;
    for (const Label &l : g.labels)
        for (qsizetype i = 0; i < g.bars.size(); ++i)
            if (qFuzzyCompare(g.bars[i].centreX, l.centreX))
                out.append(int(i));
    return out;
}
} // namespace

class TestTrafficChart : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {
        QVERIFY(geometry(QuotaHistory{}, 1000, 300).placeholder);
        // Days that exist but are all zero count as no data, just like an empty history.
        const Geometry zeros = geometry(series({0, 0, 0}), 1000, 300);
        QVERIFY(zeros.placeholder);
        QVERIFY(zeros.bars.isEmpty());
    }

    void thirtyDays() {
        QList<double> mbs;
        for (int i = 0; i < 30; ++i)
            mbs.append(100 + i);
        mbs[10] = 0; // a day of zero
        const Geometry g = geometry(series(mbs), 1000, 300);
        QVERIFY(!g.placeholder);
        // Days divided by 6, rounded up: 30 gives 5.
        QCOMPARE(g.labelStep, 5);
        // 29 isn't a multiple of 5; the last day is labelled anyway.
        QCOMPARE(labelled(g), (QList<int>{0, 5, 10, 15, 20, 25, 29}));
        QCOMPARE(g.labels.first().text, QStringLiteral("02-01"));
        QCOMPARE(g.bars.size(), 30);
        QCOMPARE(g.barWidth, 220.0 / 30);
        // The axis leaves 15% above the peak, so the 129 MB bar is 138 / 1.15 = 120 high.
        QCOMPARE(g.axisTop, 129 * 1.15);
        QCOMPARE(g.plotHeight, 138.0);
        QCOMPARE(g.bars[10].height, 0.0);
        // y grows downwards, so an empty bar's top lies on the baseline at 138.
        QCOMPARE(g.bars[10].top, 138.0);
        QCOMPARE(g.bars[29].height, 138.0 / 1.15);
        // The last entry is taken as today, whatever its date.
        QVERIFY(g.bars[29].today);
        QVERIFY(!g.bars[28].today);
        // 300 / 30 gives each day a slot of 10, with the bar centred at 5 within it.
        QCOMPARE(g.bars[0].centreX, 5.0);
        QCOMPARE(g.bars[29].centreX, 295.0);
        // Thirds of the plot height, without the baseline.
        QCOMPARE(g.gridY, (QList<double>{92.0, 46.0, 0.0}));
        QCOMPARE(g.peakText, QStringLiteral("峰值 129 MB"));
    }

    void oneDay() {
        // 1536 / 1024 = 1.5 GB.
        const Geometry g = geometry(series({1536}), 0, 200);
        QCOMPARE(g.labelStep, 1);
        QCOMPARE(g.bars.size(), 1);
        QVERIFY(g.bars[0].today);
        QCOMPARE(g.barWidth, 14.0);
        QCOMPARE(labelled(g), QList<int>{0});
        QCOMPARE(g.peakText, QStringLiteral("峰值 1.5 GB"));
        QCOMPARE(g.bars[0].volume, QStringLiteral("1.5 GB"));
    }

    void widthAndStep_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("barWidth");
        // 7 / 6 rounds up to 2, and 220 / 7 is about 31, capped at 14.
        QTest::newRow("7 days") << 7 << 2 << 14.0;
        QTest::newRow("6 days") << 6 << 1 << 14.0;
        // 100 / 6 rounds up to 17, and 220 / 100 = 2.2 is raised to the minimum of 3.
        QTest::newRow("100 days") << 100 << 17 << 3.0;
    }
    void widthAndStep() {
        QFETCH(int, days);
        QFETCH(int, step);
        QFETCH(double, barWidth);
        const Geometry g = geometry(series(QList<double>(days, 50.0)), 0, 300);
        QCOMPARE(g.labelStep, step);
        QCOMPARE(g.barWidth, barWidth);
    }

    // A spike sets the axis: the spike reaches 1/1.15 of the plot, the quiet days stay tiny.
    void spike() {
        QList<double> mbs(30, 10.0);
        mbs[15] = 20480;
        const Geometry g = geometry(series(mbs), 0, 300);
        QCOMPARE(g.peakText, QStringLiteral("峰值 20 GB"));
        QCOMPARE(g.bars[15].height, 138.0 / 1.15);
        // 138 × 10 / (20480 × 1.15) is about 0.06.
        QVERIFY(g.bars[14].height < 0.1);
    }

    void volume_data() {
        QTest::addColumn<double>("mb");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 GB") << 1536.0 << "1.5 GB";
        QTest::newRow("2 GB") << 2048.0 << "2 GB";
        // One decimal below 10 MB, whole numbers above.
        QTest::newRow("below 10") << 9.94 << "9.9 MB";
        QTest::newRow("rounds") << 57.6 << "58 MB";
        QTest::newRow("10 exactly") << 10.0 << "10 MB";
        // The unit is picked before rounding, so this stays in MB although it rounds to 1024.
        QTest::newRow("1023.6") << 1023.6 << "1024 MB";
    }
    void volume() {
        QFETCH(double, mb);
        QFETCH(QString, text);
        QCOMPARE(fmtVolume(mb), text);
    }

    void mmdd() {
        QCOMPARE(traffic_chart::mmdd(QStringLiteral("2026-03-01")), QStringLiteral("03-01"));
        // Text without two-digit month and day comes back unchanged.
        QCOMPARE(traffic_chart::mmdd(QStringLiteral("2026-3-1")), QStringLiteral("2026-3-1"));
    }

    void eta_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        QTest::newRow("6.2 -> 7, calm") << 6.2 << "按近 7 日用量，预计 7 天后用尽" << false;
        // Days round up, and the warning starts somewhere between this row and the 6.2 one.
        QTest::newRow("5.1 -> 6, warning") << 5.1 << "按近 7 日用量，预计 6 天后用尽" << true;
        QTest::newRow("90 exactly") << 90.0 << "按近 7 日用量，预计 90 天后用尽" << false;
        // 90 itself still gets a number; anything past it gets the open-ended text.
        QTest::newRow("90.5 -> 90+") << 90.5 << "按近 7 日用量，可用 90+ 天" << false;
    }
    void eta() {
        QFETCH(double, days);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        const auto row = etaRow(days);
        // QVERIFY leaves the slot on failure, so an empty row is never dereferenced below.
        QVERIFY(row);
        QCOMPARE(row->text, text);
        QCOMPARE(row->warning, warning);
    }

    // The forecast comes from the last 7 days; without recent traffic there is no row.
    void forecastFromHistory() {
        QList<double> mbs(30, 0.0);
        // Traffic on the first day alone avoids the placeholder yet lies outside the last 7 days,
        // so the average is zero and there is nothing to divide by.
        mbs[0] = 500;
        QVERIFY(!geometry(series(mbs), 1000, 300).eta);
        // 510 MB left at 100 MB a day is 5.1 days, shown as 6 with a warning.
        const Geometry g = geometry(series(QList<double>(30, 100.0)), 510, 300);
        QVERIFY(g.eta);
        QCOMPARE(g.eta->days, 6);
        QVERIFY(g.eta->warning);
    }
};

QTEST_MAIN(TestTrafficChart)
#include "test_traffic_chart.moc"
