// The fetched-value rules, driven by fetches the test resolves by hand.
#include "state/fetched_value.h"
#include "support/test_env.h"
#include <QCoro/QCoroSignal>
#include <QtTest>
#include <memory>
#include <vector>

using namespace tavro;

namespace {
// One pending fetch; the test resolves it with a number or fails it.
// The awaiting coroutine resumes from the event loop, so each outcome is followed by a settle.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class Pending : public QObject {
    Q_OBJECT
public:
    void succeed(int v) { emit resolved(v, QString(), false); settle(); }
    void fail(const QString &msg) { emit resolved(0, msg, true); settle(); }
    void failNetwork(const QString &msg) { emit resolved(-1, msg, true); settle(); }
signals:
    void resolved(int value, QString message, bool failed);
};

QCoro::Task<int> awaitPending(QPointer<Pending> p) {
    const auto [value, message, failed] = co_await qCoro(p.data(), &Pending::resolved);
    if (failed && value == -1)
        throw std::runtime_error(message.toStdString());
    if (failed)
        throw FetchError(message.isEmpty() ? QStringLiteral("加载失败") : message);
    co_return value;
}

struct Harness {
    std::vector<std::unique_ptr<Pending>> pending;
    FetchedValue<int> value{QStringLiteral("test"), [this] {
                                pending.push_back(std::make_unique<Pending>());
                                return awaitPending(pending.back().get());
                            }};
    int fetches() const { return int(pending.size()); }
};
} // namespace

class TestFetchedValue : public QObject {
    Q_OBJECT
    test::TestEnv env;

private slots:
    void firstWatchFetchesWithLoading() {
        Harness h;
        QCOMPARE(h.fetches(), 0); // created lazily: nothing until watched
        h.value.watch();
        QCOMPARE(h.fetches(), 1);
        QVERIFY(h.value.loading());
        h.pending[0]->succeed(7);
        QVERIFY(!h.value.loading());
        QCOMPARE(h.value.value().value(), 7);
        QCOMPARE(h.value.variantValue(), QVariant()); // no converter given
    }

    void watchersShareOneFetch() {
        Harness h;
        h.value.watch();
        h.value.watch();
        QCOMPARE(h.fetches(), 1);
        h.pending[0]->succeed(1);
        h.value.watch(); // a third watcher sees the held value, no new fetch
        QCOMPARE(h.fetches(), 1);
        QCOMPARE(h.value.value().value(), 1);
    }

    void lastWatcherDiscards() {
        Harness h;
        h.value.watch();
        h.value.watch();
        h.pending[0]->succeed(1);
        h.value.unwatch();
        QVERIFY(h.value.hasValue()); // one watcher left
        h.value.unwatch();
        QVERIFY(!h.value.hasValue());
        h.value.watch();
        QCOMPARE(h.fetches(), 2);
        QVERIFY(h.value.loading()); // a fresh start shows loading again
        h.pending[1]->succeed(2);
        QCOMPARE(h.value.value().value(), 2);
    }

    void invalidateKeepsPreviousValue() {
        Harness h;
        h.value.watch();
        h.pending[0]->succeed(1);
        QSignalSpy invalidated(&h.value, &FetchedValueBase::invalidated);
        h.value.invalidate();
        QCOMPARE(invalidated.count(), 1);
        QCOMPARE(h.fetches(), 2);
        QVERIFY(!h.value.loading());
        QCOMPARE(h.value.value().value(), 1);
        h.pending[1]->succeed(2);
        QCOMPARE(h.value.value().value(), 2);
    }

    void invalidateDuringFetchDropsRunningOutcome() {
        Harness h;
        h.value.watch();
        h.value.invalidate();
        QCOMPARE(h.fetches(), 2);
        h.pending[0]->succeed(1); // the dropped fetch answers first
        QVERIFY(!h.value.hasValue());
        QVERIFY(h.value.loading());
        h.pending[1]->succeed(2);
        QCOMPARE(h.value.value().value(), 2);
    }

    void invalidateUnwatchedFetchesNothing() {
        Harness h;
        h.value.invalidate();
        QCOMPARE(h.fetches(), 0);
    }

    void unwatchDuringFetchIgnoresOutcome() {
        Harness h;
        h.value.watch();
        h.value.unwatch();
        h.pending[0]->succeed(5);
        QVERIFY(!h.value.hasValue());
        QVERIFY(!h.value.loading());
    }

    void errorForms_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("expectedMessage");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("empty msg") << QString() << false << "加载失败" << "Exception: 加载失败";
        QTest::newRow("backend msg") << "账户不存在" << false << "账户不存在" << "Exception: 账户不存在";
        QTest::newRow("no answer") << "Connection refused" << true << "Connection refused" << "Connection refused";
    }
    void errorForms() {
        QFETCH(QString, message);
        QFETCH(bool, network);
        QFETCH(QString, expectedMessage);
        QFETCH(QString, expectedText);
        Harness h;
        h.value.watch();
        network ? h.pending[0]->failNetwork(message) : h.pending[0]->fail(message);
        QVERIFY(h.value.hasError());
        QVERIFY(!h.value.loading());
        QCOMPARE(h.value.errorMessage(), expectedMessage);
        QCOMPARE(h.value.errorText(), expectedText);
    }

    void errorStaysVisibleWhileRefetching() {
        Harness h;
        h.value.watch();
        h.pending[0]->fail(QString());
        h.value.invalidate();
        QVERIFY(h.value.hasError());
        QVERIFY(!h.value.loading());
        h.pending[1]->succeed(3);
        QVERIFY(!h.value.hasError());
        QCOMPARE(h.value.value().value(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFetchedValue)
#include "test_fetched_value.moc"
