// Money: what answers and typed text read as, and the one form it is shown and sent in.
#include "model/money.h"
#include <QTest>

using namespace tavro;
using json = nlohmann::json;

// Checks Money where amounts enter and leave: a JSON value, typed text and printed text. Qt Test
// runs each _data slot first, then the slot of the same name once per row. Refusals are folded
// into a sentinel, "!" or -1, so one comparison covers both outcomes.
class MoneyTest : public QObject {
    Q_OBJECT
private slots:
    void fromAnswer_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text"); // "!" when refused
        QTest::newRow("integer") << "299" << "299";
        QTest::newRow("real whole") << "300.0" << "300";
        QTest::newRow("half yuan") << "42.5" << "42.50";
        // The nearest double to 1.005 lies slightly below it, so rounding the binary value would
        // give 1.00. Expecting 1.01 ties rounding to the decimal digits.
        QTest::newRow("binary tie rounds as written") << "1.005" << "1.01";
        QTest::newRow("a tenth") << "0.1" << "0.10";
        QTest::newRow("negative") << "-12.5" << "-12.50";
        QTest::newRow("negative below a yuan") << "-0.5" << "-0.50";
        QTest::newRow("numeric text") << R"(" 12.5 ")" << "12.50";
        QTest::newRow("negative text") << R"("-3")" << "-3";
        QTest::newRow("exponent text") << R"("1e2")" << "100";
        QTest::newRow("letters") << R"("abc")" << "!";
        QTest::newRow("boolean") << "true" << "!";
        QTest::newRow("beyond any amount") << "1e20" << "!";
        // Its magnitude does not fit in int64, so negating it to strip the sign would overflow.
        QTest::newRow("int64 minimum") << "-9223372036854775808" << "!";
        QTest::newRow("uint64 maximum") << "18446744073709551615" << "!";
    }
    void fromAnswer() {
        QFETCH(QString, value);
        QFETCH(QString, text);
        const auto m = Money::fromJson(json::parse(value.toStdString()));
        QCOMPARE(m ? m->text() : QStringLiteral("!"), text);
    }

    void typed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("cents"); // -1 when refused
        QTest::newRow("whole") << "12" << 1200LL;
        QTest::newRow("one decimal") << "12.5" << 1250LL;
        QTest::newRow("two decimals") << "0.05" << 5LL;
        // Typed text is stricter than an answer: fromAnswer rounds 1.005 to 1.01, while here a
        // third decimal is refused.
        QTest::newRow("three decimals") << "1.005" << -1LL;
        QTest::newRow("trailing dot") << "12." << -1LL;
        QTest::newRow("leading dot") << ".5" << -1LL;
        QTest::newRow("sign") << "+5" << -1LL;
        QTest::newRow("exponent") << "1e9" << -1LL;
        QTest::newRow("twenty digits") << "99999999999999999999" << -1LL;
        QTest::newRow("empty") << "" << -1LL;
    }
    void typed() {
        QFETCH(QString, typed);
        QFETCH(qint64, cents);
        const auto m = Money::parse(typed);
        QCOMPARE(m ? m->cents() : -1LL, cents);
    }

    // Requests carry plain fixed-point text, never an exponent.
    void sentForm() {
        QCOMPARE(Money::fromCents(1250).text(), QStringLiteral("12.50"));
        QCOMPARE(Money::yuan(100000000).text(), QStringLiteral("100000000"));
        // Integer division of -1 by 100 gives 0 and loses the sign, so the minus has to be
        // produced separately.
        QCOMPARE(Money::fromCents(-1).text(), QStringLiteral("-0.01"));
    }
};

QTEST_GUILESS_MAIN(MoneyTest)
#include "test_money.moc"
