/*
 * Turns JSON amounts in yuan into whole cents and prints them back. Integers convert directly and
 * reals are rounded to the cent; texts are first parsed digit by digit, which involves no floating
 * point, and go through a double only when that fails. Unreadable or oversized amounts give
 * nullopt.
 */
#include "model/money.h"
#include <cmath>

namespace tavro {

namespace {
// Far above any real amount, far below where cents stop fitting 64 bits.
constexpr qint64 kMaxYuan = 10'000'000'000'000LL;

std::optional<Money> fromReal(double v) {
    if (!std::isfinite(v) || std::fabs(v) > double(kMaxYuan))
        return std::nullopt;
    // Answers carry decimals as binary reals (1.005 is stored a hair below the half): a tiny nudge
    // rounds them as they were written.
    return Money::fromCents(qint64(std::round(v * 100 + (v >= 0 ? 1e-7 : -1e-7))));
}
} // namespace

std::optional<Money> Money::fromJson(const nlohmann::json &value) {
    if (value.is_number_integer()) {
        // Compared while still unsigned, so a value above the signed range is refused before the
        // cast could wrap it.
        if (value.is_number_unsigned()) {
            const auto u = value.get<quint64>();
            return u <= quint64(kMaxYuan) ? std::optional(yuan(qint64(u))) : std::nullopt;
        }
        const auto v = value.get<qint64>();
        return v >= -kMaxYuan && v <= kMaxYuan ? std::optional(yuan(v)) : std::nullopt;
    }
    if (value.is_number())
        return fromReal(value.get<double>());
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        // parse accepts digits and a dot only, so the sign is taken off here and put back by
        // subtracting from zero.
        const bool negative = text.startsWith(u'-');
        if (auto m = parse(negative ? QStringView(text).mid(1) : QStringView(text)))
            return negative ? Money() - *m : *m;
        // Forms that parse refuses, such as "1e3" or "1.005", are read as reals; the latter rounds
        // to 101 cents.
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? fromReal(d) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Money> Money::parse(QStringView text) {
    const qsizetype dot = text.indexOf(u'.');
    const QStringView whole = dot < 0 ? text : text.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : text.mid(dot + 1);
    if (whole.isEmpty() || (dot >= 0 && (fraction.isEmpty() || fraction.size() > 2)))
        return std::nullopt;
    qint64 yuanPart = 0;
    for (const QChar c : whole) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        yuanPart = yuanPart * 10 + (c.unicode() - u'0');
        // Tested after each digit, so a long run of digits stops well before the multiplication
        // could overflow.
        if (yuanPart > kMaxYuan)
            return std::nullopt;
    }
    qint64 cents = 0;
    for (int i = 0; i < 2; ++i) {
        // A missing digit counts as 0: "1.5" gives 150 cents and "7" gives 700.
        const QChar c = i < fraction.size() ? fraction[i] : QChar(u'0');
        if (c < u'0' || c > u'9')
            return std::nullopt;
        cents = cents * 10 + (c.unicode() - u'0');
    }
    return fromCents(yuanPart * 100 + cents);
}

QString Money::text() const {
    // Negated as unsigned because negating the smallest signed value would overflow.
    const quint64 mag = m_cents < 0 ? quint64(0) - quint64(m_cents) : quint64(m_cents);
    QString out = m_cents < 0 ? QStringLiteral("-") : QString();
    out += QString::number(mag / 100);
    // Whole yuan show no fraction: 700 prints "7", while 705 prints "7.05" thanks to the zero
    // padding.
    if (mag % 100)
        out += QLatin1Char('.') + QStringLiteral("%1").arg(mag % 100, 2, 10, QLatin1Char('0'));
    return out;
}

} // namespace tavro
